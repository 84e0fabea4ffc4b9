/*
 * Defines the program's eleven wipe methods, each as a stateless subclass of WipeMethod that
 * returns its index, key, source name and description and overrides only the flags where it
 * differs. The methods table holds one instance per method in index order. by_index turns a
 * position into a method and checks its bounds, while method_with_key scans the table for a key.
 * Settings files store the key, memory holds the index, and names and descriptions go through
 * gettext on every call, so they follow the current locale.
 */
#include "WipeMethod.h"

#include "DebugLog.h"
#include "Translation.h"

#include <libintl.h>

#include <ostream>
#include <stdexcept>
#include <string_view>

namespace {

class WipeMethod_FORWARD : public WipeMethod {
public:
  // The index must equal this instance's position in `methods`, since by_index reads
  // methods[index] while wipe_method_index returns index(); the key, index, key round trip depends
  // on the two agreeing.
  int index() const override { return 0; }
  // This key is what settings files store for the method. A renamed key makes older files fail in
  // method_with_key, and load then refuses them.
  const char* key() const override { return "forward"; }
  // N_ only marks the text for translation and returns it unchanged; name() translates it when
  // asked.
  const char* source_name() const override { return N_("Forward"); }
  const char* description() const override {
    // gettext runs on every call, so the text is in whichever language is current at that moment.
    return gettext("<u>Pass 1:</u> fills sectors with the pattern");
  }
};

class WipeMethod_REVERSE : public WipeMethod {
public:
  int index() const override { return 1; }
  const char* key() const override { return "reverse"; }
  const char* source_name() const override { return N_("Reverse"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with the pattern\n"
                   "(starting from the last sector)");
  }
  // This is the only method that overrides from_the_end.
  bool from_the_end() const override { return true; }
};

class WipeMethod_DOD_C : public WipeMethod {
public:
  int index() const override { return 2; }
  const char* key() const override { return "dod_c"; }
  const char* source_name() const override { return N_("DoD 5220.22-M (C)"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with first character of the pattern");
  }
  // Five methods override first_character_only: this one, DoD (D), DoD (E), AR 380-19 and AFSSI
  // 5020.
  bool first_character_only() const override { return true; }
};

class WipeMethod_DOD_D : public WipeMethod {
public:
  int index() const override { return 3; }
  const char* key() const override { return "dod_d"; }
  const char* source_name() const override { return N_("DoD 5220.22-M (D)"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with first character of the pattern;\n"
                   "<u>Pass 2:</u> writes its complement;\n"
                   "<u>Pass 3:</u> writes and verifies random data");
  }
  bool first_character_only() const override { return true; }
  // Only this method and NAVSO P 5239-26 override last_pass_verified.
  bool last_pass_verified() const override { return true; }
};

class WipeMethod_DOD_E : public WipeMethod {
public:
  int index() const override { return 4; }
  const char* key() const override { return "dod_e"; }
  const char* source_name() const override { return N_("DoD 5220.22-M (E)"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with first character of the pattern;\n"
                   "<u>Pass 2:</u> writes its complement;\n"
                   "<u>Pass 3:</u> writes random data");
  }
  bool first_character_only() const override { return true; }
};

class WipeMethod_DOD_H : public WipeMethod {
public:
  int index() const override { return 5; }
  const char* key() const override { return "dod_h"; }
  const char* source_name() const override { return N_("DoD 5220.22-M (H)"); }
  const char* description() const override {
    // The doubled backslash puts a literal backslash and "x00" into the text. A real NUL byte
    // there would end the C string early.
    return gettext("<u>Pass 1:</u> fills sectors with random data;\n"
                   "<u>Pass 2:</u> writes zeros (\\x00);\n"
                   "<u>Pass 3:</u> writes ones (\\xFF)");
  }
  // Only this method and Gutmann override uses_pattern to false.
  bool uses_pattern() const override { return false; }
};

class WipeMethod_AR_380_19 : public WipeMethod {
public:
  int index() const override { return 6; }
  const char* key() const override { return "ar_380_19"; }
  const char* source_name() const override { return N_("AR 380-19"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with random data;\n"
                   "<u>Pass 2:</u> writes first character of the pattern;\n"
                   "<u>Pass 3:</u> writes its complement");
  }
  bool first_character_only() const override { return true; }
};

class WipeMethod_AFSSI_5020 : public WipeMethod {
public:
  int index() const override { return 7; }
  const char* key() const override { return "afssi_5020"; }
  const char* source_name() const override { return N_("AFSSI 5020"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with zeros (\\x00);\n"
                   "<u>Pass 2:</u> writes ones (\\xFF);\n"
                   "<u>Pass 3:</u> writes first character of the pattern");
  }
  bool first_character_only() const override { return true; }
};

class WipeMethod_NAVSO_P_5239_26 : public WipeMethod {
public:
  int index() const override { return 8; }
  const char* key() const override { return "navso_p_5239_26"; }
  const char* source_name() const override { return N_("NAVSO P 5239-26"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with the pattern;\n"
                   "<u>Pass 2:</u> writes its complement;\n"
                   "<u>Pass 3:</u> writes and verifies random data");
  }
  bool last_pass_verified() const override { return true; }
};

class WipeMethod_NCSC_TG_025 : public WipeMethod {
public:
  // This class overrides none of the flags, so every one keeps the base class's value.
  int index() const override { return 9; }
  const char* key() const override { return "ncsc_tg_025"; }
  const char* source_name() const override { return N_("NCSC TG-025"); }
  const char* description() const override {
    return gettext("<u>Pass 1:</u> fills sectors with the pattern;\n"
                   "<u>Pass 2:</u> writes its complement;\n"
                   "<u>Pass 3:</u> writes random data");
  }
};

class WipeMethod_GUTMANN : public WipeMethod {
public:
  int index() const override { return 10; }
  const char* key() const override { return "gutmann"; }
  const char* source_name() const override { return N_("Gutmann"); }
  const char* description() const override {
    return gettext("<u>35 passes:</u> fills sectors with Gutmann patterns");
  }
  bool uses_pattern() const override { return false; }
};

// The instances hold no data, so they are ready before any other file's start-up code could
// look one up, and they live until the program ends.
constinit const WipeMethod_FORWARD forward;
constinit const WipeMethod_REVERSE reverse;
constinit const WipeMethod_DOD_C dod_c;
constinit const WipeMethod_DOD_D dod_d;
constinit const WipeMethod_DOD_E dod_e;
constinit const WipeMethod_DOD_H dod_h;
constinit const WipeMethod_AR_380_19 ar_380_19;
constinit const WipeMethod_AFSSI_5020 afssi_5020;
constinit const WipeMethod_NAVSO_P_5239_26 navso_p_5239_26;
constinit const WipeMethod_NCSC_TG_025 ncsc_tg_025;
constinit const WipeMethod_GUTMANN gutmann;

// The order must match each method's index(): entry 0 is forward and entry 10 is gutmann.
constinit const WipeMethod* const methods[WipeMethod::count] = {
    &forward,   &reverse,    &dod_c,           &dod_d,       &dod_e,  &dod_h,
    &ar_380_19, &afssi_5020, &navso_p_5239_26, &ncsc_tg_025, &gutmann};

} // namespace

const WipeMethod& WipeMethod::by_index(int index) {
  // For example, index 11 or -1 writes a debug-log line and throws std::runtime_error; the
  // settings code lets that escape from save.
  if (index < 0 || index >= count) {
    debug_log() << "WipeMethod.cpp(313): " << index << "\n";
    throw std::runtime_error("WipeMethod.cpp(314)");
  }
  return *methods[index];
}

namespace {

// The method whose key is exactly `key`, a NUL inside it included; else a debug-log line and
// the failure.
const WipeMethod& method_with_key(std::string_view key) {
  // A linear scan over the eleven entries. Comparing a string_view with a const char* uses the key
  // up to its terminating NUL, and the view's full length, so lengths must match too.
  for (const WipeMethod* method : methods)
    if (key == method->key())
      return *method;
  debug_log() << "WipeMethod.cpp(331): " << key << "\n";
  throw std::runtime_error("WipeMethod.cpp(332)");
}

} // namespace

// Building the string_view from a C string stops at the first NUL, so embedded NULs cannot reach
// the comparison from this entry point.
const WipeMethod& WipeMethod::by_key(const char* key) { return method_with_key(key); }

const char* wipe_method_key(int index) { return WipeMethod::by_index(index).key(); }

// A std::string becomes a view of its full length, so a key such as "forward" followed by a NUL
// and more bytes matches no method and throws.
int wipe_method_index(const std::string& key) { return method_with_key(key).index(); }

// Translates the marked source name each time it is called; without a catalogue, gettext returns
// the source text itself.
const char* WipeMethod::name() const { return gettext(source_name()); }

const char* wipe_method_name(int index) { return WipeMethod::by_index(index).name(); }

std::string translated_wipe_method_name(const std::string& name) {
  // Accepts either the untranslated name or the current translation and returns the current
  // translation; for example "Gutmann" gives gettext("Gutmann").
  for (const WipeMethod* method : methods)
    if (name == method->source_name() || name == method->name())
      return method->name();
  // A name that matches no method comes back unchanged instead of throwing.
  return name;
}
