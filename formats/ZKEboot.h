// The game executable's patcher. An outside program, the decoder, turns the
// signed executable into a plain ELF image beside it (the executable's path
// followed by ".elf"); the patcher checks that the image is the one game
// version whose variable places it knows, writes values into named
// variables of the image, and has a second outside program, the injector,
// write the changed image back into a copy of the executable.
//
// Calling order: SetDecoder and SetInjector, LoadFromFile, any number of
// VarExists / VarFits / SetVar, SaveToFile, destruction. The object owns the
// open image; Reset and the destructor close it and delete its file, except
// after a failed decoder or injector run (then no image is held and what the
// program left stays on disk). The source executable is never written,
// unless the output names that same file: then the injector writes into it.
#ifndef ZKEBOOT_H
#define ZKEBOOT_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "BaseFile.h"

class FileStream;

// One variable of the image: its file offset, its size (a text's greatest
// number of bytes, the NUL not counted; an integer's width in bytes) and
// its kind.
struct VarParams
{
    uint64_t offset;
    uint64_t size;
    bool is_integer;
};

// The variables of the one known game version, by exact name.
extern const std::unordered_map<std::string, VarParams> zk_strings;

class ZKEboot : public BaseFile
{
public:
    ZKEboot();
    virtual ~ZKEboot();
    ZKEboot(const ZKEboot &) = delete;
    ZKEboot &operator=(const ZKEboot &) = delete;

    void SetDecoder(const std::string &path) { decoder = path; }
    void SetInjector(const std::string &path) { injector = path; }

    // Runs the decoder on the executable and opens the image it writes,
    // after removing an image left by an earlier run; checks the version.
    // The version message prints whatever show_error says.
    virtual bool LoadFromFile(const std::string &path, bool show_error = true) override;

    bool VarExists(const std::string &name) const;
    // Integers always fit; a text fits when it has at most size bytes.
    bool VarFits(const std::string &name, const std::string &value) const;
    // Writes the value into the open image. Texts: the bytes, a NUL, then
    // "F" up to size bytes. Integers: read as a signed number (-1 when the
    // text is none), written in the variable's width. False without a
    // message when there is no image that passed the version check, the
    // name is unknown, the text is too
    // long, the variable lies beyond the end of the image, or a write fails.
    bool SetVar(const std::string &name, const std::string &value);

    // Copies the executable to path (unless path is the executable itself),
    // closes the image, runs the injector on the copy and the image, and
    // opens the image again.
    virtual bool SaveToFile(const std::string &path, bool show_error = true, bool build_path = false) override;

    // Closes the image and deletes its file; nothing when none is held.
    void Reset();

private:
    bool RunDecoder(bool show_error);
    // The version bytes of the open image; prints the message when they differ.
    bool CheckVersion();
    // Takes the open image for writing and notes the variables whose place
    // lies beyond its end.
    void AcceptImage();

    FileStream *stream = nullptr;
    std::string eboot_path;
    std::string elf_path;
    std::string decoder;
    std::string injector;
    // The open image passed the version check; no other image is written.
    bool verified = false;
    // Variables whose place lies beyond the end of the open image.
    std::unordered_set<std::string> outside_image;
};

#endif
