// Parameter tables (.gop): the game's typed data tables. A table has
// metadata columns (GMET: above all "TYPE", the type of each value of a data
// row, "NAME" and "INFO"), named records (GREC) and data rows (GDAT), each
// row holding one typed value per entry of the TYPE column.
//
// GopFile holds one table in memory and converts it to and from the binary
// form (Load, Save) and the XML form (Decompile, Compile). Every operation
// reports failure through its result and prints its own messages; nothing
// throws. A failed Load or Compile leaves the table empty, so that nothing
// half-built can be saved.
//
// Sources: GopFile.cpp (model and types), GopFileLoad.cpp and
// GopFileSave.cpp (binary form), GopFileXml.cpp (XML form).
#ifndef GOPFILE_H
#define GOPFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseFile.h"

class FixedMemoryStream;
class Stream;
class TiXmlElement;
class TiXmlNode;
struct GENESTRTHeader;

// The 57 value types; 0 is no type (an unknown name).
enum GopType : uint32_t
{
    GT_NONE = 0,
    GT_RecId = 1,
    GT_RecID,
    GT_String,
    GT_Int32,
    GT_Int16,
    GT_Int8,
    GT_UInt32,
    GT_UInt16,
    GT_UInt8,
    GT_IVector4,
    GT_bool,
    GT_Float32,
    GT_Vector3,
    GT_Vector4,
    GT_Rgba,
    GT_FRgb,
    GT_FRgba,
    // The enumerations, all stored and handled like Int32.
    GT_THUMBNAIL_TYPE = 18,
    GT_MagicType,
    GT_VoiceType,
    GT_MsAvoidAIType,
    GT_AvoidTargetType,
    GT_Direction,
    GT_AvoidAction,
    GT_MsAtkCtrlAIType,
    GT_MsGrapAtkAIType,
    GT_MsMainAtkAIType,
    GT_MsMoveAIType,
    GT_MsSchemeAIType,
    GT_MsSubAtkAIType,
    GT_CharacterType,
    GT_FieldPhysicsMode,
    GT_BtnType,
    GT_SkillType,
    GT_FreeCategory,
    GT_VsCategory,
    GT_TerritoryID,
    GT_UnitSizeID,
    GT_SkillInvokeCheckType,
    GT_SkillApplyType,
    GT_PrizeIf,
    GT_PrizeOp,
    GT_PrizeElf,
    GT_SEResourceID,
    GT_SECategory,
    GT_StaffRollLayout,
    GT_RederType,
    GT_UnitLockPriority,
    GT_UnitLockCategory,
    GT_ShadowDrawType,
    GT_GimmickType,
    GT_DropItemType,
    GT_UnitColType,
    GT_TargetType,
    GT_FormType,
    GT_MsMotionGrappleOffset,
    GT_MsMotionID = 57,
};

const uint32_t GOP_NUM_TYPES = 57;

// How a type's value is stored and written as text.
enum class GopKind
{
    Text,       // a string (a string index in the binary form)
    Int32,
    Int16,
    Int8,
    UInt32,
    UInt16,
    UInt8,
    IVector4,
    Bool,
    Float32,
    Vector3,
    Vector4,
    Rgba,
};

struct GopTypeInfo
{
    GopType type;
    const char *name;
    GopKind kind;
    uint32_t size;      // bytes in a binary data row
    uint32_t align;
    const char *token;  // piece of the row descriptor
};

// The entry of a known type, or null.
const GopTypeInfo *GetGopTypeInfo(GopType type);

// One entry of a metadata column: a number or a text.
struct GopRow
{
    bool is_string = false;
    uint16_t number = 0;
    std::string str;
};

struct GopColumn
{
    std::string name;
    std::vector<GopRow> rows;
};

// One record; the numbers are named after their offsets in the binary record.
struct GrecEntry
{
    uint32_t u00 = 0;
    uint32_t u04 = 0;
    std::string name;
    uint16_t u0a = 0;
};

// One value of a data row. str holds the text of the three string types;
// value holds every other type's bytes in little-endian order from the first
// byte on (1, 2, 4, 12 or 16 bytes, the rest zero), floats as their bit patterns.
struct GDatValue
{
    GopType type = GT_NONE;
    std::string str;
    uint8_t value[16] = {};
};

// One data row: its values in order, packed into one buffer (each value as
// its type code and its bytes, a text as its length and bytes), so that a
// large table takes little more memory than its file. Rows are read in
// order through a byte cursor.
class GDatRow
{
public:
    size_t Count() const { return count; }
    // The value's type must be a known one.
    void Append(const GDatValue &value);
    // Reads the value at the cursor (0 for the first) and moves past it;
    // false after the last value.
    bool Next(size_t *cursor, GDatValue &value) const;
    std::vector<GDatValue> Values() const;
    void Clear();
    // Gives up spare room, for rows that are complete.
    void Shrink();

    bool operator==(const GDatRow &other) const { return count == other.count && data == other.data; }

private:
    std::vector<uint8_t> data;
    uint32_t count = 0;
};

// Text to string index, built while saving.
typedef std::unordered_map<std::string, uint32_t> GopStringMap;

class GopFile : public BaseFile
{
public:
    std::vector<GopColumn> columns;
    std::vector<GrecEntry> records;
    std::vector<uint32_t> row_unks;     // one number per data row, carried unchanged
    std::vector<GDatRow> rows;

    GopFile();
    virtual ~GopFile();

    // Binary form. Load replaces the table; Save returns a new[] buffer
    // that the caller releases, or null.
    virtual bool Load(const uint8_t *buf, uint64_t size) override;
    virtual uint8_t *Save(uint64_t *psize) override;

    // XML form. Decompile returns a new document that the caller deletes,
    // or null; Compile borrows the document and replaces the table.
    virtual TiXmlDocument *Decompile() const override;
    virtual bool Compile(TiXmlDocument *doc, bool ignored = false) override;

    void Reset();

    GopType StringToType(const std::string &name) const;
    // "" for a code that is no type.
    std::string TypeToString(GopType type) const;
    // A copy of the first column with this name; false, out untouched, when none.
    bool GetColumn(const std::string &name, GopColumn &out) const;
    // Why the TYPE column cannot be read as types.
    enum class TypesFault
    {
        None,
        NoColumn,       // there is no TYPE column
        NumberRow,      // it holds a number row
        UnknownName,    // it names no type
    };
    // The TYPE column as types. False without a message when the column is
    // missing or holds a number row; an unknown name prints two lines.
    // fault, when given, receives the reason (None on success).
    bool GetTypes(std::vector<GopType> &types, TypesFault *fault = nullptr) const;
    // The texts of the NAME / INFO column; false without a message when it
    // is missing or a number row stops the walk (texts so far kept).
    bool GetNames(std::vector<std::string> &names) const;
    bool GetInfos(std::vector<std::string> &infos) const;
    // Byte size of one binary data row of these types.
    uint32_t CalculateGDatValueSize(std::vector<GopType> types) const;
    // The row descriptor: each value's token, padding gaps as "c", "2c", "3c".
    std::string BuildTypesString(std::vector<GopType> types) const;
    // The length of a data row that starts at position start of its chunk
    // (alignment counts from the chunk's start), its final padding
    // included; offsets, when given, receives each value's place counted
    // from start. An empty list gives 0.
    static uint32_t LayoutRow(const std::vector<GopType> &types, uint64_t start, std::vector<uint32_t> *offsets);

private:
    bool LoadImage(const uint8_t *buf, uint64_t size);
    bool ReadStrings(FixedMemoryStream &stream, uint64_t position, const GENESTRTHeader &hdr,
                     std::vector<std::string> &strings);
    bool ReadGmet(FixedMemoryStream &stream, uint64_t position, size_t size, const std::vector<std::string> &strings);
    bool ReadGrec(FixedMemoryStream &stream, uint64_t position, size_t size, const std::vector<std::string> &strings);
    bool ReadGdat(FixedMemoryStream &stream, uint64_t position, size_t size, const std::vector<std::string> &strings,
                  const std::vector<GopType> &types);

    bool WriteStrings(Stream &stream, GopStringMap &map) const;
    bool WriteGmet(Stream &stream, const GopStringMap &map) const;
    bool WriteGrec(Stream &stream, const GopStringMap &map) const;
    bool WriteGdat(Stream &stream, const GopStringMap &map) const;

    TiXmlElement *DecompileGmet(TiXmlNode *parent) const;
    TiXmlElement *DecompileGrec(TiXmlNode *parent) const;
    TiXmlElement *DecompileGdat(TiXmlNode *parent) const;
    bool CompileDocument(TiXmlDocument *doc);
    bool CompileGmet(const TiXmlElement *root);
    bool CompileGrec(const TiXmlElement *root);
    bool CompileGdat(const TiXmlElement *root);
    bool CompileGdatParams(const TiXmlElement *root, std::vector<GDatValue> &values,
                           const std::vector<GopType> &types);
};

#endif
