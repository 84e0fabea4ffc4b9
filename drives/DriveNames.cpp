#include "DriveNames.h"

#include "Format.h"
#include "Translation.h"

std::string stand_in_saying(Drive::StandIn::Kind kind, const std::string& text) {
  switch (kind) {
  case Drive::StandIn::Kind::BackingFile: return format(gettext("%1 (backing file)"), text);
  case Drive::StandIn::Kind::Driver: return format(gettext("%1 (driver)"), text);
  case Drive::StandIn::Kind::Identifier: return format(gettext("%1 (identifier)"), text);
  case Drive::StandIn::Kind::None: break;
  }
  return std::string();
}

std::string stand_in_text(const Drive::StandIn& standIn) {
  return stand_in_saying(standIn.kind, standIn.text);
}

RecordedDrive recorded_drive(const Drive& drive) {
  RecordedDrive recorded;
  recorded.model = drive.model();
  recorded.serial = drive.serial();
  // A drive that names itself needs nothing more; its device name may change from one start
  // of the system to the next, and would only crowd the record.
  if (!drive.model().empty() && !drive.serial().empty())
    return recorded;
  recorded.device = drive.system_name();
  if (drive.model().empty())
    recorded.modelStandIn = stand_in_text(drive.model_stand_in());
  if (drive.serial().empty())
    recorded.serialStandIn = stand_in_text(drive.serial_stand_in());
  return recorded;
}
