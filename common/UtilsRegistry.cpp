/*
 * Keeps registry values in one binary file per root. Each call builds a fresh Store and loads the
 * whole file through ReadRegistryStore. It then searches the list without regard to case. A write
 * replaces or appends the value and saves the whole list: first into memory, then to a temporary
 * file in the same folder, which is renamed over the old file.
 */
#include "UtilsRegistry.h"

#include <cstring>
#include <new>

#include "MemoryStream.h"
#include "UtilsFile.h"
#include "UtilsPath.h"
#include "UtilsSystem.h"
#include "UtilsText.h"
#include "platform.h"

namespace
{

// These are the first eight bytes of every store file; ReadRegistryStore rejects any file that
// starts otherwise.
const char MAGIC[8] = {'T', 'T', 'R', 'E', 'G', 'S', 'T', '1'};
// A record's type plus its three lengths, four bytes each, is the smallest a record can be.
const uint64_t RECORD_HEADER = 16;
const uint64_t STRING_BUFFER = 256;
const char *const PROGRAM_FOLDER = "translation_tool";

// This also gives the store's file name; an unlisted root yields null, which makes Load fail.
const char *root_name(HKEY root)
{
    switch (root)
    {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
    }
}

std::string store_folder()
{
    std::string config = Platform::UserConfigFolder();
    return config.empty() ? std::string() : config + "/" + PROGRAM_FOLDER;
}

// Key and value name of a path; false when it has no separator.
bool split_path(const std::string &path, std::string *key, std::string *name)
{
    // Separators are unified first: "Software/App/Size" gives key "Software\App" and name "Size",
    // and "Software\App\" gives the empty name.
    std::string p = Utils::WindowsPath(path);
    size_t last = p.rfind('\\');
    if (last == std::string::npos)
        return false;
    *key = p.substr(0, last);
    *name = p.substr(last + 1);
    return true;
}

bool read_bytes(Stream *in, uint32_t length, std::string &out)
{
    // The length is checked against the bytes left before resizing, so a damaged length cannot
    // make the string larger than the stream.
    if (length > in->GetSize() - in->Tell())
        return false;
    out.resize(length);
    return length == 0 || in->Read(&out[0], length);
}

// One root's store, loaded from its file.
class Store
{
public:
    // False when the root is unknown, no configuration folder exists, or the
    // file cannot be read or is damaged. A missing file is an empty store.
    bool Load(HKEY root)
    {
        const char *name = root_name(root);
        folder = store_folder();
        if (!name || folder.empty())
            return false;
        file = folder + "/" + name;
        values.clear();
        // When the file is not found but something exists at its path without following links,
        // loading fails instead of starting empty, so no save replaces it.
        if (!Utils::FileExists(file))
        {
            Platform::FileStatus st;
            return !Platform::LStat(file, &st);
        }
        MemoryStream ms;
        return ms.LoadFromFile(file, false) && Utils::ReadRegistryStore(&ms, values);
    }

    Utils::RegistryValue *Find(const std::string &key, const std::string &name)
    {
        // A linear scan compares lowercased copies; the first match wins and keeps its stored
        // spelling.
        std::string k = Utils::ToLowerCase(key), n = Utils::ToLowerCase(name);
        for (Utils::RegistryValue &v : values)
        {
            if (Utils::ToLowerCase(v.key) == k && Utils::ToLowerCase(v.name) == n)
                return &v;
        }
        return nullptr;
    }

    bool Save()
    {
        MemoryStream ms;
        // The whole list is serialised to memory before any file is touched, so a failing
        // serialisation leaves the old store intact.
        if (!Utils::CreatePath(folder, true) || !Utils::WriteRegistryStore(&ms, values))
            return false;
        std::string temp = Utils::CreateTempFileIn(folder, ".new");
        if (temp.empty())
            return false;
        if (ms.SaveToFile(temp, false) && Platform::RenameReplace(temp, file))
            return true;
        Utils::RemoveFile(temp);
        return false;
    }

    std::vector<Utils::RegistryValue> values;

private:
    std::string folder;
    std::string file;
};

// The store belongs to the caller, so the returned pointer into its list stays valid while that
// store lives.
const Utils::RegistryValue *lookup(Store &store, HKEY root, const std::string &path)
{
    std::string key, name;
    if (!split_path(path, &key, &name) || !store.Load(root))
        return nullptr;
    return store.Find(key, name);
}

} // namespace

namespace Utils
{

bool ReadRegistryStore(Stream *in, std::vector<RegistryValue> &values)
{
    values.clear();
    char magic[8];
    uint32_t count;
    if (!in->Seek(0, 0) || !in->Read(magic, 8) || memcmp(magic, MAGIC, 8) != 0 || !in->Read32(&count))
        return false;
    // Each value takes at least its record header.
    if (count > (in->GetSize() - in->Tell()) / RECORD_HEADER)
        return false;
    // With 100 bytes left after the count, at most six values pass the earlier check, so this
    // resize stays bounded by the stream.
    values.resize(count);
    for (RegistryValue &v : values)
    {
        uint32_t key_length, name_length, data_length;
        if (!in->Read32(&v.type) || !in->Read32(&key_length) || !in->Read32(&name_length) ||
            !in->Read32(&data_length) || !read_bytes(in, key_length, v.key) ||
            !read_bytes(in, name_length, v.name) || !read_bytes(in, data_length, v.data))
        {
            values.clear();
            return false;
        }
    }
    // Bytes left over after the last record also mark the file as damaged.
    if (in->Tell() != in->GetSize())
    {
        values.clear();
        return false;
    }
    return true;
}

bool WriteRegistryStore(Stream *out, const std::vector<RegistryValue> &values)
{
    if (values.size() > 0xFFFFFFFFu || !out->Write(MAGIC, 8) || !out->Write32((uint32_t)values.size()))
        return false;
    for (const RegistryValue &v : values)
    {
        // Each length must fit its 32-bit field before anything of this record is written.
        if (v.key.size() > 0xFFFFFFFFu || v.name.size() > 0xFFFFFFFFu || v.data.size() > 0xFFFFFFFFu)
            return false;
        if (!out->Write32(v.type) || !out->Write32((uint32_t)v.key.size()) ||
            !out->Write32((uint32_t)v.name.size()) || !out->Write32((uint32_t)v.data.size()) ||
            !out->Write(v.key.data(), v.key.size()) || !out->Write(v.name.data(), v.name.size()) ||
            !out->Write(v.data.data(), v.data.size()))
            return false;
    }
    return true;
}

bool GetRegistryValueBinary(HKEY root, const std::string &path, void *data, uint64_t size)
{
    Store store;
    const RegistryValue *v = lookup(store, root, path);
    // The type is not checked: any value whose data is exactly size bytes is copied.
    if (!v || v->data.size() != size)
        return false;
    if (size > 0)
        memcpy(data, v->data.data(), (size_t)size);
    return true;
}

bool SetRegistryValueBinary(HKEY root, const std::string &path, const void *data, uint64_t size)
{
    std::string key, name;
    Store store;
    if (size > 0xFFFFFFFFu || !split_path(path, &key, &name) || !store.Load(root))
        return false;
    RegistryValue *v = store.Find(key, name);
    if (!v)
    {
        // A new value takes key and name as split, in their given case and with backslash
        // separators.
        store.values.push_back(RegistryValue());
        v = &store.values.back();
        v->key = key;
        v->name = name;
    }
    v->type = REG_BINARY;
    if (size > 0)
        v->data.assign((const char *)data, (size_t)size);
    else
        v->data.clear();
    return store.Save();
}

bool GetRegistryValueString(HKEY root, const std::string &path, std::string &str)
{
    Store store;
    const RegistryValue *v = lookup(store, root, path);
    if (!v || v->type != REG_SZ || v->data.size() > STRING_BUFFER)
        return false;
    // The last byte of the buffer always ends the text.
    std::string text = v->data.substr(0, STRING_BUFFER - 1);
    // find gives npos when there is no NUL, which keeps all of text.
    str = text.substr(0, text.find('\0'));
    return true;
}

} // namespace Utils
