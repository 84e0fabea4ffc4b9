// How a drive task names its drive: the two lines beside the drive's icon at the head of the
// task, and one line of them for lists of drives. The model and the serial, as the drive
// reports them; where one is empty, what the system says in its place, marked as such; and
// before the model, the system's own name of the drive ("/dev/sdb") where it has one. Only for
// the eyes: records of wipes keep the model and serial as they are.
#pragma once

#include "Drive.h"
#include "DriveNames.h"

#include <functional>
#include <string>

struct DriveHeader {
  std::string model;  // "/dev/sdb  WDC WD10EZEX", "/dev/loop7  /srv/x.img (backing file)"
  std::string serial; // "WD-WCC3F1234567", "naa.5000c500a1b2c3d4 (identifier)", or empty
};

// The header of `drive`'s task.
DriveHeader drive_header(const Drive& drive);

// The header's two lines in one ("/dev/sdb  WDC WD10EZEX / WD-WCC3F1234567"), for lists of
// drives; the drive's path when both are empty, so that a list never shows a blank for a drive.
std::string drive_header_line(const Drive& drive);

// The parts of a drive's name that a line with little room may shorten.
enum class DrivePart {
  Model,  // the model, or the driver that stands in for it
  File,   // the backing file that stands in for the model: its name is at its end
  Serial, // the serial, or the identifier that stands in for it
};

// The drive in one line, for a question about it ("/dev/sdb  WDC WD10EZEX / WD-WCC3F1234567"):
// first its device, the system's own name of it or else its path, which no other drive of the
// machine has and which is never shortened; after it the model and the serial (or what stands
// in for them), each passed through `fit` first, which may shorten a long one where the line has
// little room (of a stand-in, the text it stands in with, not what it is).
std::string
drive_question_line(const Drive& drive,
                    const std::function<std::string(const std::string&, DrivePart)>& fit);
