// The message of a file that could not be written, read or opened.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

// Shows the error box with `message` (translated here) and, on the next line, `path` as it is,
// over `parent`; then, when `why` is not empty, the reason (file_error_reason).
void show_file_error(const char* message, const std::string& path, GtkWindow* parent,
                     const std::string& why = "");

// The line that gives `why` (a sentence for the operator, in their language) as the reason.
std::string file_error_reason(const std::string& why);

// The text of the box that tells that `target` cannot be opened, from the reason.
using OpenErrorText = std::function<std::string(const std::string& why)>;

// Hands `target` (a file or a web address, UTF-8) to the desktop (system_open). When it cannot
// be opened, now or once the desktop's opener has failed, an error box over `parent` (while it
// lives; else over no window) says so with `text`, which names the target, so that the
// operator can open it by hand. Without `text`: "Cannot open file", the target and the reason.
void open_or_tell(const std::string& target, GtkWindow* parent, OpenErrorText text = nullptr);
