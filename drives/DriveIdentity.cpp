/*
 * Reads a drive's identity afresh and compares it with the record a task was opened with.
 * read_drive_identity feeds drive_identity_change, which compares with same_disk and turns a
 * mismatch into one sentence for the operator. same_disk_wherever also requires the same path
 * where no identity tells twins apart.
 */
#include "DriveIdentity.h"

#include "DebugLog.h"
#include "DeviceHandle.h"
#include "DevicesInfo.h"
#include "DrivesFactory.h"
#include "Format.h"
#include "PropertyMap.h"
#include "Translation.h"

#include <ostream>
#include <stdexcept>

namespace {

// "MODEL / SERIAL, N sectors of S bytes": all that tells one disk from another.
std::string identity_text(const Drive& drive) {
  return format(gettext("%1 / %2, %3 sectors of %4 bytes"), drive.model(), drive.serial(),
                std::to_string(drive.sectors()), std::to_string(drive.sector_size()));
}

} // namespace

bool read_drive_identity(const std::string& id, Drive& now) {
  // Read access with every share mode, so the drive opens even while other handles hold it.
  const DeviceHandle device(CreateFileA(id.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  if (!device.valid()) {
    debug_log() << "DriveIdentity.cpp(31): " << id << "\n";
    return false;
  }
  PropertyMap properties;
  properties.set_string("File", id, PropertyMap::Existing::Keep);
  try {
    if (!get_storage_properties(device.get(), properties)) {
      debug_log() << "DriveIdentity.cpp(38): " << id << "\n";
      return false;
    }
  } catch (const std::runtime_error& error) {
    debug_log() << "DriveIdentity.cpp(42): " << id << ": " << error.what() << "\n";
    return false;
  }
  // Its result is not checked: a drive that tells no identity still yields a record, with an empty
  // identity.
  get_identity_property(device.get(), properties);
  Drive read;
  if (!drive_from_device(properties, read))
    return false;
  // Read into a local record first, so `now` is left untouched on every failure.
  now = read;
  return true;
}

namespace {

bool same_four(const Drive& a, const Drive& b) {
  return a.model() == b.model() && a.serial() == b.serial() && a.sectors() == b.sectors() &&
         a.sector_size() == b.sector_size();
}

std::string unconfirmed_text(const Drive& opened) {
  return format(gettext("%1 cannot be read now: it cannot be confirmed that it is still the "
                        "drive this task was opened for (%2)."),
                opened.id(), identity_text(opened));
}

} // namespace

bool same_disk(const Drive& opened, const Drive& now) {
  // An opened record with an empty identity matches on the four values alone, whatever identity
  // `now` reports.
  return same_four(opened, now) &&
         (opened.identity().empty() || opened.identity() == now.identity());
}

bool same_disk_wherever(const Drive& opened, const Drive& now) {
  // With no identity, only the path tells a twin apart: a task opened at path A does not match an
  // equal drive found at path B.
  return same_disk(opened, now) && (!opened.identity().empty() || opened.id() == now.id());
}

std::string drive_identity_change(const Drive& opened) {
  Drive now;
  if (!read_drive_identity(opened.id(), now))
    return unconfirmed_text(opened);
  if (same_disk(opened, now))
    return std::string();
  debug_log() << "DriveIdentity.cpp(63): " << opened.id() << " was " << identity_text(opened) << " "
              << opened.identity() << ", is " << identity_text(now) << " " << now.identity()
              << "\n";
  return drive_change_text(opened, now);
}

std::string drive_change_text(const Drive& opened, const Drive& now) {
  // The four values match but `now` reports no identity, so nothing tells this disk from a twin.
  // The text therefore says it cannot be confirmed.
  if (same_four(opened, now) && now.identity().empty())
    return unconfirmed_text(opened);
  // Same four values and an identity now: reached from drive_identity_change, that identity
  // differs, so a twin holds the path.
  if (same_four(opened, now))
    return format(gettext("%1 is no longer the drive this task was opened for: another disk of "
                          "the same model, serial and size (%2) has taken its place."),
                  opened.id(), identity_text(now));
  return format(gettext("%1 is no longer the drive this task was opened for: it was %2, it is "
                        "now %3."),
                opened.id(), identity_text(opened), identity_text(now));
}

std::string drive_moved_text(const Drive& opened, const Drive& now) {
  return format(gettext("%1 is no longer the drive this task was opened for: that disk (%2) is "
                        "now %3."),
                opened.id(), identity_text(opened), now.id());
}

std::string drive_gone_text(const Drive& opened) {
  return format(gettext("%1 is no longer the drive this task was opened for: the last rescan did "
                        "not find that disk (%2)."),
                opened.id(), identity_text(opened));
}
