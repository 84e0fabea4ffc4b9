/*
 * Saves a text through the file chooser: run opens it under the suggested name, asking before a
 * file is replaced, and accept writes each chosen name, showing the reason over the dialog and
 * returning false when the write fails.
 */
#include "parts/FileSaver.h"

#include "Files.h"
#include "Translation.h"
#include "parts/FileError.h"

#include <utility>

std::string offered_name(const char* stem, const char* extension) {
  return std::string(gettext(stem)) + extension;
}

FileSaver::FileSaver(std::string suggestedName, std::string text, GtkWindow* parent)
    : suggestedName(std::move(suggestedName)), text(std::move(text)), parent(parent) {}

bool FileSaver::run() { return save(parent, suggestedName, nullptr, Overwrite::Ask); }

bool FileSaver::accept(GtkWindow* dialog, const char* fileName) {
  std::string why;
  if (save_for_operator(fileName, text, why))
    return true;
  show_file_error(N_("Cannot save file"), fileName, dialog, why);
  return false;
}
