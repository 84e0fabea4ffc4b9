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

std::string drive_model_line(const Drive& drive,
                             const std::function<std::string(const std::string&, DrivePart)>& fit) {
  const std::string model =
      drive.model().empty() ? stand_in_text(drive.model_stand_in()) : drive.model();
  const std::string serial =
      drive.serial().empty() ? stand_in_text(drive.serial_stand_in()) : drive.serial();
  if (model.empty() && serial.empty())
    return drive.system_name().empty() ? drive.id() : drive.system_name();
  if (serial.empty())
    return fit(model, DrivePart::Model);
  if (model.empty())
    return fit(serial, DrivePart::Serial);
  return fit(model, DrivePart::Model) + " / " + fit(serial, DrivePart::Serial);
}
