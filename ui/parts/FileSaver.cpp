#include "parts/FileSaver.h"

#include "Files.h"
#include "Operator.h"
#include "Translation.h"
#include "parts/FileError.h"

#include <utility>

FileSaver::FileSaver(std::string suggestedName, std::string text, GtkWindow* parent)
    : suggestedName(std::move(suggestedName)), text(std::move(text)), parent(parent) {}

bool FileSaver::run() { return save(parent, suggestedName, nullptr, Overwrite::Ask); }

bool FileSaver::accept(GtkWindow* dialog, const char* fileName) {
  std::string why;
  if (write_file(fileName, text.data(), text.size(), why)) {
    platform::give_file_to_operator(fileName);
    return true;
  }
  show_file_error(N_("Cannot save file"), fileName, dialog, why);
  return false;
}
