// The wipe certificate: the facts of one finished wipe over a background picture, with two texts
// the operator fills in (what the drive is, who wiped it). It can be opened in the picture
// viewer, saved as a PNG file, and its texts and background kept in the settings for later
// certificates.
#pragma once

#include "TemporaryFolder.h"
#include "WipeRecord.h"
#include "gtk/WidgetRef.h"

#include <gtk/gtk.h>

#include <string>

class WipeCertificateUI {
public:
  // The panel for `record` (not owned; it must outlive the panel), whose messages and file
  // choosers open over `parent`. Throws what gtk::Builder throws.
  WipeCertificateUI(const WipeRecord& record, GtkWindow* parent);
  WipeCertificateUI(const WipeCertificateUI&) = delete;
  WipeCertificateUI& operator=(const WipeCertificateUI&) = delete;

  // The panel, for the log window to place.
  GtkWidget* widget() const { return top.get(); }
  // The area that becomes the picture, the size of the background.
  GtkWidget* picture_area() const { return fixed; }

private:
  static void on_open(GtkButton*, gpointer self);
  static void on_save(GtkButton*, gpointer self);
  static void on_options(GtkButton*, gpointer self);
  void prepare_picture();
  void open_picture();
  void save_picture();
  void choose_option();
  void change_background();
  void load_background(const std::string& path);

  const WipeRecord& record;
  GtkWindow* parent;
  gtk::WidgetRef top;
  GtkWidget* fixed = nullptr;
  GtkEntry* drive = nullptr;
  GtkEntry* technician = nullptr;
  GtkImage* background = nullptr;
};

// What `widget` shows, freshly drawn, as the bytes of a picture file of `type` ("png"), into
// `picture`. Returns false, with a debug-log line and `why` receiving the reason for the
// operator, when the widget gives no picture (it is not shown) or it cannot be encoded.
bool widget_snapshot(GtkWidget* widget, const char* type, std::string& picture, std::string& why);

// The file name a save of the certificate of `record` proposes: which drive (its model and
// serial, as far as it reports them) and when it was wiped, such as "certificate WDC
// WD10EZEX-08WN4A0 WD-WCC6Y0LX1234 2026-12-11.png"; characters that no file name may hold
// become "_".
std::string certificate_file_name(const WipeRecord& record);

// The background picture of every certificate: the settings' choice, or the program's own.
std::string certificate_background_path();

// The folder where "open" puts the picture it hands to the viewer: made on first use, readable
// by this user alone (the viewer's user, where that is another, passes through it to the
// picture, which they may read and only root may change: see TemporaryFolder), the same for the
// rest of the run, and removed with the picture when the program ends. Its path is empty, and it
// says why, when it cannot be made.
const TemporaryFolder& certificate_picture_folder();
