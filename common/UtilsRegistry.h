// Registry values, kept in a small store of the program's own: one file per
// root in the program's folder of the user's configuration folder
// ($XDG_CONFIG_HOME or ~/.config, then "translation_tool"). A path names a
// key and a value: every "/" counts as "\\", the part after the last "\\" is
// the value name (empty: the key's default value), the part before it the
// key; a path without a separator addresses nothing. Keys and value names
// match in any ASCII letter case. A store is rewritten whole, through a
// new file in the same folder that is then renamed into place, so a reader
// sees either the old or the new store. A damaged store is never
// overwritten: reading and writing it fail.
#ifndef UTILS_REGISTRY_H
#define UTILS_REGISTRY_H

#include <cstdint>
#include <string>
#include <vector>

class Stream;

// The roots of the registry.
typedef uint32_t HKEY;
const HKEY HKEY_CLASSES_ROOT = 0x80000000;
const HKEY HKEY_CURRENT_USER = 0x80000001;
const HKEY HKEY_LOCAL_MACHINE = 0x80000002;
const HKEY HKEY_USERS = 0x80000003;
const HKEY HKEY_CURRENT_CONFIG = 0x80000005;

// Value types.
const uint32_t REG_SZ = 1;
const uint32_t REG_BINARY = 3;

namespace Utils
{

// True only when the value exists and holds exactly size bytes, which are
// copied into data; otherwise data is untouched.
bool GetRegistryValueBinary(HKEY root, const std::string &path, void *data, uint64_t size);
// Stores size bytes as a binary value, creating the key when missing; sizes
// above 0xFFFFFFFF are refused.
bool SetRegistryValueBinary(HKEY root, const std::string &path, const void *data, uint64_t size);
// True only for a text value (REG_SZ) of at most 256 bytes; the text is
// taken up to its first NUL and at most 255 bytes.
bool GetRegistryValueString(HKEY root, const std::string &path, std::string &str);

// One value of a store file.
struct RegistryValue
{
    uint32_t type = REG_BINARY;
    std::string key;
    std::string name;
    std::string data;
};

// The store file: "TTREGST1", a 32-bit count, then per value its type and
// the lengths of key, name and data (32 bits each, little-endian) followed
// by those bytes. Reading fails on any other content (the list is then
// empty) and never allocates more than the stream holds.
bool ReadRegistryStore(Stream *in, std::vector<RegistryValue> &values);
bool WriteRegistryStore(Stream *out, const std::vector<RegistryValue> &values);

} // namespace Utils

#endif
