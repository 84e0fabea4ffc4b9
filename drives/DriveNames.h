// How a drive is named where it reports no model or no serial: what the system says in their
// place, marked as such, and the system's own name of the drive ("/dev/loop7"). The screen
// names every drive so (parts/DriveHeader in the desktop program); a record of a wipe keeps the
// same texts beside the model and serial, so that a drive that reports neither is still named
// in the wipe history, its exports and its certificate as the operator saw it.
#pragma once

#include "Drive.h"

#include <string>

// A stand-in's text with what it is ("/srv/x.img (backing file)"), in the operator's language;
// empty for none.
std::string stand_in_text(const Drive::StandIn& standIn);
// The same of a stand-in of `kind` whose text is `text` (one shortened to fit a line, say).
std::string stand_in_saying(Drive::StandIn::Kind kind, const std::string& text);

// What a record of a wipe keeps to name its drive.
struct RecordedDrive {
  std::string model;  // as the drive reports it
  std::string serial; // as the drive reports it
  // The rest only where the model or the serial is empty; else empty.
  std::string device;        // the system's name of the drive, where it has one
  std::string modelStandIn;  // stand_in_text of the model's stand-in, where the model is empty
  std::string serialStandIn; // stand_in_text of the serial's stand-in, where the serial is empty
};

// How a record of a wipe of `drive` names it.
RecordedDrive recorded_drive(const Drive& drive);
