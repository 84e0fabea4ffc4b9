// The message of a file that could not be written or read.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Shows the error box with `message` (translated here) and, on the next line, `path` as it is,
// over `parent`; then, when `why` is not empty, the reason (file_error_reason).
void show_file_error(const char* message, const std::string& path, GtkWindow* parent,
                     const std::string& why = "");

// The line that gives `why` (a sentence for the operator, in their language) as the reason.
std::string file_error_reason(const std::string& why);
