#include "parts/DriveHeader.h"

DriveHeader drive_header(const Drive& drive) {
  DriveHeader header;
  header.model = drive.model().empty() ? stand_in_text(drive.model_stand_in()) : drive.model();
  header.serial = drive.serial().empty() ? stand_in_text(drive.serial_stand_in()) : drive.serial();
  // Named first, as the system's own listings name its disks.
  if (!drive.system_name().empty())
    header.model = drive.system_name() + (header.model.empty() ? "" : "  " + header.model);
  return header;
}

std::string drive_header_line(const Drive& drive) {
  const DriveHeader header = drive_header(drive);
  if (header.model.empty() && header.serial.empty())
    return drive.id();
  if (header.serial.empty())
    return header.model;
  if (header.model.empty())
    return header.serial;
  return header.model + " / " + header.serial;
}

std::string
drive_question_line(const Drive& drive,
                    const std::function<std::string(const std::string&, DrivePart)>& fit) {
  // The drive's own text, or its stand-in's with the text fitted.
  const auto named = [&](const std::string& own, const Drive::StandIn& standIn, DrivePart part) {
    if (!own.empty())
      return fit(own, part);
    if (stand_in_text(standIn).empty())
      return std::string();
    // A backing file standing in for the model goes to fit as DrivePart File, so it is shortened
    // as a file name and not as a model.
    if (part == DrivePart::Model && standIn.kind == Drive::StandIn::Kind::BackingFile)
      part = DrivePart::File;
    return stand_in_saying(standIn.kind, fit(standIn.text, part));
  };
  const std::string model = named(drive.model(), drive.model_stand_in(), DrivePart::Model);
  const std::string serial = named(drive.serial(), drive.serial_stand_in(), DrivePart::Serial);
  const std::string device = drive.system_name().empty() ? drive.id() : drive.system_name();
  if (model.empty() && serial.empty())
    return device;
  if (serial.empty())
    return device + "  " + model;
  if (model.empty())
    return device + "  " + serial;
  return device + "  " + model + " / " + serial;
}
