// The table model: the type tables, the packed data rows and the operations
// that the binary and the XML form share.
#include "GopFile.h"

#include <cstring>

#include "debug.h"

namespace
{

// Every enumeration type is stored as a 4-byte, 4-aligned 32-bit integer written with the token
// "i".
#define ENUM_TYPE(name) {GT_##name, #name, GopKind::Int32, 4, 4, "i"}

// Row i must describe type i + 1, because GetGopTypeInfo indexes the table with type - 1. The
// columns are type, name, kind, byte size, alignment and layout token.
const GopTypeInfo type_table[GOP_NUM_TYPES] = {
    {GT_RecId, "RecId", GopKind::Text, 4, 4, "i"},
    {GT_RecID, "RecID", GopKind::Text, 4, 4, "i"},
    {GT_String, "String", GopKind::Text, 4, 4, "i"},
    {GT_Int32, "Int32", GopKind::Int32, 4, 4, "i"},
    {GT_Int16, "Int16", GopKind::Int16, 2, 2, "s"},
    {GT_Int8, "Int8", GopKind::Int8, 1, 1, "c"},
    {GT_UInt32, "UInt32", GopKind::UInt32, 4, 4, "i"},
    {GT_UInt16, "UInt16", GopKind::UInt16, 2, 2, "s"},
    {GT_UInt8, "UInt8", GopKind::UInt8, 1, 1, "c"},
    {GT_IVector4, "IVector4", GopKind::IVector4, 16, 4, "4(i)"},
    {GT_bool, "bool", GopKind::Bool, 1, 1, "c"},
    {GT_Float32, "Float32", GopKind::Float32, 4, 4, "i"},
    {GT_Vector3, "Vector3", GopKind::Vector3, 12, 4, "3(f)"},
    {GT_Vector4, "Vector4", GopKind::Vector4, 16, 4, "4(f)"},
    {GT_Rgba, "Rgba", GopKind::Rgba, 4, 1, "4(c)"},
    {GT_FRgb, "FRgb", GopKind::Vector3, 12, 4, "3(f)"},
    {GT_FRgba, "FRgba", GopKind::Vector4, 16, 4, "4(f)"},
    ENUM_TYPE(THUMBNAIL_TYPE),
    ENUM_TYPE(MagicType),
    ENUM_TYPE(VoiceType),
    ENUM_TYPE(MsAvoidAIType),
    ENUM_TYPE(AvoidTargetType),
    ENUM_TYPE(Direction),
    ENUM_TYPE(AvoidAction),
    ENUM_TYPE(MsAtkCtrlAIType),
    ENUM_TYPE(MsGrapAtkAIType),
    ENUM_TYPE(MsMainAtkAIType),
    ENUM_TYPE(MsMoveAIType),
    ENUM_TYPE(MsSchemeAIType),
    ENUM_TYPE(MsSubAtkAIType),
    ENUM_TYPE(CharacterType),
    ENUM_TYPE(FieldPhysicsMode),
    ENUM_TYPE(BtnType),
    ENUM_TYPE(SkillType),
    ENUM_TYPE(FreeCategory),
    ENUM_TYPE(VsCategory),
    ENUM_TYPE(TerritoryID),
    ENUM_TYPE(UnitSizeID),
    ENUM_TYPE(SkillInvokeCheckType),
    ENUM_TYPE(SkillApplyType),
    ENUM_TYPE(PrizeIf),
    ENUM_TYPE(PrizeOp),
    ENUM_TYPE(PrizeElf),
    ENUM_TYPE(SEResourceID),
    ENUM_TYPE(SECategory),
    ENUM_TYPE(StaffRollLayout),
    ENUM_TYPE(RederType),
    ENUM_TYPE(UnitLockPriority),
    ENUM_TYPE(UnitLockCategory),
    ENUM_TYPE(ShadowDrawType),
    ENUM_TYPE(GimmickType),
    ENUM_TYPE(DropItemType),
    ENUM_TYPE(UnitColType),
    ENUM_TYPE(TargetType),
    ENUM_TYPE(FormType),
    ENUM_TYPE(MsMotionGrappleOffset),
    ENUM_TYPE(MsMotionID),
};

#undef ENUM_TYPE

// Names are compared case-sensitively, so "RecId" and "RecID" are separate keys.
std::unordered_map<std::string, GopType> make_str_to_gtype()
{
    std::unordered_map<std::string, GopType> map;
    for (const GopTypeInfo &t : type_table)
        map[t.name] = t.type;
    return map;
}

std::unordered_map<uint32_t, std::string> make_gtype_to_str()
{
    std::unordered_map<uint32_t, std::string> map;
    for (const GopTypeInfo &t : type_table)
        map[t.type] = t.name;
    return map;
}

// Both maps are built during static initialisation, after type_table, which is defined earlier in
// this file.
const std::unordered_map<std::string, GopType> str_to_gtype = make_str_to_gtype();
const std::unordered_map<uint32_t, std::string> gtype_to_str = make_gtype_to_str();

// Prefix of the messages that GetTypes prints.
const char *const GET_TYPES = "bool GopFile::GetTypes(std::vector<GopType>&) const";

// Fails when the column is missing or any row holds a number. On such a failure, out keeps the
// texts of the rows before the failing one. GetColumn copies the whole column.
bool column_texts(const GopFile &gop, const char *name, std::vector<std::string> &out)
{
    out.clear();
    GopColumn column;
    if (!gop.GetColumn(name, column))
        return false;
    for (const GopRow &row : column.rows)
    {
        if (!row.is_string)
            return false;
        out.push_back(row.str);
    }
    return true;
}

// Walks the layout of a row that starts at position start: calls
// visit(padding, info) before each value and visit(padding, null) for the
// padding to 4 after the last one. An empty row has no padding at all.
template <typename Visit>
void walk_layout(const std::vector<GopType> &types, uint64_t start, Visit visit)
{
    // Returning before any visit gives an empty row a size of zero instead of a padding step.
    if (types.empty())
        return;
    uint64_t pos = start;
    for (GopType t : types)
    {
        const GopTypeInfo *info = GetGopTypeInfo(t);
        // A type without table info counts as alignment 1 and size 0, so it takes no bytes.
        uint32_t align = info ? info->align : 1;
        // Bytes needed to reach the next multiple of align: position 5 with align 4 needs (4 - 1)
        // % 4 = 3, and position 8 needs 0.
        uint32_t pad = (uint32_t)((align - pos % align) % align);
        visit(pad, info);
        pos += pad + (info ? info->size : 0);
    }
    visit((uint32_t)((4 - pos % 4) % 4), nullptr);
}

} // namespace

const GopTypeInfo *GetGopTypeInfo(GopType type)
{
    // Types 0 and anything past the last table row have no info.
    if (type < 1 || type > GOP_NUM_TYPES)
        return nullptr;
    return &type_table[type - 1];
}

// ---- GDatRow ----

void GDatRow::Append(const GDatValue &value)
{
    // A value of no known type is kept as type 0 without bytes.
    const GopTypeInfo *info = GetGopTypeInfo(value.type);
    data.push_back(info ? (uint8_t)value.type : 0);
    if (info && info->kind == GopKind::Text)
    {
        // Stored as the type byte, a 4-byte length in host byte order, then the bytes without a
        // terminator, which is the layout that Next reads back.
        uint32_t len = (uint32_t)value.str.size();
        const uint8_t *p = (const uint8_t *)&len;
        data.insert(data.end(), p, p + sizeof(len));
        data.insert(data.end(), value.str.begin(), value.str.end());
    }
    else if (info)
    {
        // Fixed-size values copy exactly the type's byte size out of value.value.
        data.insert(data.end(), value.value, value.value + info->size);
    }
    count++;
}

bool GDatRow::Next(size_t *cursor, GDatValue &value) const
{
    size_t p = *cursor;
    if (p >= data.size())
        return false;

    // A tag of 0, written by Append for an unknown type, comes back as type 0 with an empty string
    // and zeroed bytes.
    value.type = (GopType)data[p++];
    value.str.clear();
    memset(value.value, 0, sizeof(value.value));

    const GopTypeInfo *info = GetGopTypeInfo(value.type);
    if (info && info->kind == GopKind::Text)
    {
        uint32_t len;
        memcpy(&len, &data[p], sizeof(len));
        p += sizeof(len);
        value.str.assign((const char *)data.data() + p, len);
        p += len;
    }
    else if (info)
    {
        memcpy(value.value, &data[p], info->size);
        p += info->size;
    }
    *cursor = p;
    return true;
}

std::vector<GDatValue> GDatRow::Values() const
{
    std::vector<GDatValue> out;
    out.reserve(count);
    size_t cursor = 0;
    GDatValue v;
    // Next returns false once the cursor reaches the end of data, which ends the loop.
    while (Next(&cursor, v))
        out.push_back(v);
    return out;
}

void GDatRow::Clear()
{
    data.clear();
    count = 0;
}

void GDatRow::Shrink()
{
    // Frees spare capacity after a row is fully built.
    data.shrink_to_fit();
}

// ---- GopFile ----

GopFile::GopFile()
{
    big_endian = false;
}

GopFile::~GopFile()
{
}

void GopFile::Reset()
{
    // Empties the tables but keeps big_endian.
    columns.clear();
    records.clear();
    row_unks.clear();
    rows.clear();
}

GopType GopFile::StringToType(const std::string &name) const
{
    auto it = str_to_gtype.find(name);
    // Lookups are case-sensitive; an unknown name yields GT_NONE.
    return it == str_to_gtype.end() ? GT_NONE : it->second;
}

std::string GopFile::TypeToString(GopType type) const
{
    auto it = gtype_to_str.find(type);
    return it == gtype_to_str.end() ? std::string() : it->second;
}

bool GopFile::GetColumn(const std::string &name, GopColumn &out) const
{
    // The first column with this name wins, and out is left untouched when none matches.
    for (const GopColumn &c : columns)
    {
        if (c.name == name)
        {
            out = c;
            return true;
        }
    }
    return false;
}

bool GopFile::GetTypes(std::vector<GopType> &types, TypesFault *fault) const
{
    TypesFault ignored;
    // Lets callers pass a null fault pointer; the reason is then written to a local variable and
    // dropped.
    TypesFault &why = fault ? *fault : ignored;
    why = TypesFault::None;
    types.clear();
    const GopColumn *column = nullptr;
    for (const GopColumn &c : columns)
    {
        if (c.name == "TYPE")
        {
            column = &c;
            break;
        }
    }
    if (!column)
    {
        why = TypesFault::NoColumn;
        return false;
    }

    types.reserve(column->rows.size());
    for (const GopRow &row : column->rows)
    {
        // On failure, types keeps the types of the rows before the failing one.
        if (!row.is_string)
        {
            why = TypesFault::NumberRow;
            return false;
        }

        GopType t = StringToType(row.str);
        if (t == GT_NONE)
        {
            why = TypesFault::UnknownName;
            // Only an unknown name prints a message, followed by the whole TYPE column so the
            // signature can be read.
            DebugPrintf("%s: unrecognized type \"%s\"\n", GET_TYPES, row.str.c_str());
            DebugPrintf("Signature is ");
            for (size_t i = 0; i < column->rows.size(); i++)
                DebugPrintf("%s%s", i ? ", " : "", column->rows[i].str.c_str());
            DebugPrintf("\n");
            return false;
        }
        types.push_back(t);
    }
    return true;
}

bool GopFile::GetNames(std::vector<std::string> &names) const
{
    return column_texts(*this, "NAME", names);
}

bool GopFile::GetInfos(std::vector<std::string> &infos) const
{
    return column_texts(*this, "INFO", infos);
}

uint32_t GopFile::CalculateGDatValueSize(std::vector<GopType> types) const
{
    // Lays the row out from offset 0, so only the total is wanted.
    return LayoutRow(types, 0, nullptr);
}

// Padding depends on start, but offsets are measured from the row's first byte. For example, Int8,
// Int32 and Int16 from 0 place values at 0, 4 and 8, and 2 bytes of trailing padding give a total
// of 12.
uint32_t GopFile::LayoutRow(const std::vector<GopType> &types, uint64_t start, std::vector<uint32_t> *offsets)
{
    uint64_t size = 0;
    if (offsets)
        offsets->clear();
    walk_layout(types, start, [&](uint32_t pad, const GopTypeInfo *info) {
        size += pad;
        if (info && offsets)
            offsets->push_back((uint32_t)size);
        if (info)
            size += info->size;
    });
    return (uint32_t)size;
}

std::string GopFile::BuildTypesString(std::vector<GopType> types) const
{
    // Every pad is below 4, because no type in the table aligns to more than 4, so the index stays
    // in range.
    static const char *const padding[4] = {"", "c", "2c", "3c"};
    std::string s;
    // For Int8, Int32 and Int16 this builds "c" + "3c" + "i" + "s" + "2c" = "c3cis2c".
    walk_layout(types, 0, [&](uint32_t pad, const GopTypeInfo *info) {
        s += padding[pad];
        if (info)
            s += info->token;
    });
    return s;
}
