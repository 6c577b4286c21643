// The XML form of a table: GOP holding GMET (one Column per metadata
// column), GREC (one Rec per record) and GDAT (a comment, then one Data per
// row with one Param per value). Every message names the element's line.
#include "GopFile.h"

#include <cstring>
#include <memory>

#include <tinyxml.h>

#include "Utils.h"
#include "debug.h"

namespace
{

// Full method signatures used as the prefix of debug messages, so each message names the method it
// comes from.
const char *const DECOMPILE_GDAT = "TiXmlElement* GopFile::DecompileGdat(TiXmlNode*) const";
const char *const COMPILE_GMET = "bool GopFile::CompileGmet(const TiXmlElement*)";
const char *const COMPILE_GREC = "bool GopFile::CompileGrec(const TiXmlElement*)";
const char *const COMPILE_GDAT = "bool GopFile::CompileGdat(const TiXmlElement*)";
const char *const COMPILE_PARAMS =
    "bool GopFile::CompileGdatParams(const TiXmlElement*, std::vector<GDatValue>&, const std::vector<GopType>&)";

const char *const GDAT_COMMENT = "Note: the type, name and info attributes are only informative and will be ignored "
                                 "in compilation. Their values are actually set in the GMET section.";

// Copies sizeof(T) bytes with memcpy instead of casting the pointer, so the bytes need not be
// aligned for T. They are taken in host byte order.
template <typename T>
T get(const uint8_t *value)
{
    T v;
    memcpy(&v, value, sizeof(v));
    return v;
}

// Counterpart of get: stores the bytes of v at value in host order. The caller must provide
// sizeof(T) writable bytes.
template <typename T>
void put(uint8_t *value, T v)
{
    memcpy(value, &v, sizeof(v));
}

// Joins count consecutive 4-byte floats with commas, e.g. count 3 gives "x,y,z". The comma goes
// before every item but the first, so there is no trailing one.
std::string floats_text(const uint8_t *value, int count)
{
    std::string s;
    for (int i = 0; i < count; i++)
    {
        if (i)
            s += ",";
        s += Utils::FloatToString(get<float>(value + 4 * i));
    }
    return s;
}

// The "value" text of a value, chosen by its own type.
std::string value_text(const GDatValue &v, GopKind kind)
{
    const uint8_t *p = v.value;
    // Each kind reads only its own width from value: Int16 takes 2 bytes, IVector4 and Vector4
    // take 16, Bool takes 1.
    switch (kind)
    {
    case GopKind::Text:
        return v.str;
    case GopKind::Int32:
        return Utils::SignedToString(get<int32_t>(p));
    case GopKind::Int16:
        return Utils::SignedToString(get<int16_t>(p));
    case GopKind::Int8:
        return Utils::SignedToString(get<int8_t>(p));
    case GopKind::UInt32:
        return Utils::UnsignedToString(get<uint32_t>(p));
    case GopKind::UInt16:
        return Utils::UnsignedToString(get<uint16_t>(p));
    case GopKind::UInt8:
        return Utils::UnsignedToString(get<uint8_t>(p));
    case GopKind::IVector4:
    {
        std::string s;
        for (int i = 0; i < 4; i++)
            s += (i ? "," : "") + Utils::SignedToString(get<int32_t>(p + 4 * i));
        return s;
    }
    case GopKind::Bool:
        // Any nonzero first byte prints as true.
        return p[0] ? "true" : "false";
    case GopKind::Float32:
        return floats_text(p, 1);
    case GopKind::Vector3:
        return floats_text(p, 3);
    case GopKind::Vector4:
        return floats_text(p, 4);
    case GopKind::Rgba:
        // Rgba is kept as one packed 32-bit value and printed in hex.
        return Utils::UnsignedToHexString(get<uint32_t>(p), true, true);
    }
    // A kind the switch does not list gives an empty value attribute rather than a failure.
    return std::string();
}

// Reads the "value" attribute as the kind says into v; on failure the
// message names what could not be read.
bool read_value(const TiXmlElement *param, GopKind kind, GDatValue &v, const char **what)
{
    // Writes only the leading bytes the kind needs into v.value. CompileGdat resets each value to
    // a default GDatValue before every row, so no stale bytes from an earlier row remain.
    uint8_t *p = v.value;
    switch (kind)
    {
    case GopKind::Text:
        *what = "String";
        return Utils::ReadAttrString(param, "value", v.str);
    case GopKind::Int32:
    {
        *what = "Int32 (or similar)";
        int32_t x;
        // The comma expression stores x only after a successful read and still yields true. A
        // failed read leaves v.value untouched and returns false.
        return Utils::ReadAttrSigned(param, "value", &x) && (put(p, x), true);
    }
    case GopKind::Int16:
    {
        *what = "Int16";
        int16_t x;
        return Utils::ReadAttrSigned(param, "value", &x) && (put(p, x), true);
    }
    case GopKind::Int8:
    {
        *what = "Int8";
        int8_t x;
        return Utils::ReadAttrSigned(param, "value", &x) && (put(p, x), true);
    }
    case GopKind::UInt32:
    // Rgba shares UInt32's storage and reader. Only the text named in a failure message differs.
    case GopKind::Rgba:
    {
        *what = kind == GopKind::Rgba ? "Rgba" : "UInt32";
        uint32_t x;
        return Utils::ReadAttrUnsigned(param, "value", &x) && (put(p, x), true);
    }
    case GopKind::UInt16:
    {
        *what = "UInt16";
        uint16_t x;
        return Utils::ReadAttrUnsigned(param, "value", &x) && (put(p, x), true);
    }
    case GopKind::UInt8:
    {
        *what = "UInt8";
        uint8_t x;
        return Utils::ReadAttrUnsigned(param, "value", &x) && (put(p, x), true);
    }
    case GopKind::IVector4:
    {
        *what = "IVector4";
        int32_t x[4];
        return Utils::ReadAttrMultipleSigned(param, "value", x, 4) && (memcpy(p, x, sizeof(x)), true);
    }
    case GopKind::Bool:
    {
        *what = "Bool";
        bool b;
        // Stored as a single byte, 0 or 1, matching value_text's test of p[0].
        return Utils::ReadAttrBoolean(param, "value", &b) && ((p[0] = b ? 1 : 0), true);
    }
    case GopKind::Float32:
    {
        *what = "Float32";
        float f;
        return Utils::ReadAttrFloat(param, "value", &f) && (put(p, f), true);
    }
    case GopKind::Vector3:
    {
        *what = "Vector3 or Frgb";
        float f[3];
        return Utils::ReadAttrMultipleFloats(param, "value", f, 3) && (memcpy(p, f, sizeof(f)), true);
    }
    case GopKind::Vector4:
    {
        *what = "Vector4 or Frgba";
        float f[4];
        return Utils::ReadAttrMultipleFloats(param, "value", f, 4) && (memcpy(p, f, sizeof(f)), true);
    }
    }
    *what = "";
    // A kind the switch does not handle fails, with an empty description in the message.
    return false;
}

} // namespace

// Builds GMET, GREC and GDAT under GOP, in that order. The document and the root are owned by
// unique_ptrs until linked, so if GDAT fails the partial tree is freed and nullptr is returned.
// GMET and GREC cannot fail.
TiXmlDocument *GopFile::Decompile() const
{
    std::unique_ptr<TiXmlDocument> doc(new TiXmlDocument());
    doc->LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));

    std::unique_ptr<TiXmlElement> root(new TiXmlElement("GOP"));
    DecompileGmet(root.get());
    DecompileGrec(root.get());
    if (!DecompileGdat(root.get()))
        return nullptr;

    doc->LinkEndChild(root.release());
    return doc.release();
}

// Writes one Column per column. row_types has one letter per row, 's' or 'i', and rows joins the
// row texts with '|'. For example, rows {number 3, string "abc"} give row_types "is" and rows
// "3|abc". An empty string row is written as the text NULL.
TiXmlElement *GopFile::DecompileGmet(TiXmlNode *parent) const
{
    TiXmlElement *gmet = new TiXmlElement("GMET");
    for (const GopColumn &c : columns)
    {
        std::string row_types, rows_text;
        for (size_t i = 0; i < c.rows.size(); i++)
        {
            const GopRow &r = c.rows[i];
            row_types += r.is_string ? "s" : "i";
            if (i)
                rows_text += "|";
            if (!r.is_string)
                rows_text += Utils::UnsignedToString(r.number);
            else
                rows_text += r.str.empty() ? "NULL" : r.str;
        }
        TiXmlElement *column = new TiXmlElement("Column");
        column->SetAttribute("name", c.name);
        column->SetAttribute("row_types", row_types);
        column->SetAttribute("rows", rows_text);
        gmet->LinkEndChild(column);
    }
    parent->LinkEndChild(gmet);
    return gmet;
}

// Writes one Rec per record, with its name and u00, u04 and u0a as decimal text. CompileGrec reads
// back exactly these four attributes.
TiXmlElement *GopFile::DecompileGrec(TiXmlNode *parent) const
{
    TiXmlElement *grec = new TiXmlElement("GREC");
    for (const GrecEntry &e : records)
    {
        TiXmlElement *rec = new TiXmlElement("Rec");
        rec->SetAttribute("name", e.name);
        rec->SetAttribute("u00", Utils::UnsignedToString(e.u00));
        rec->SetAttribute("u04", Utils::UnsignedToString(e.u04));
        rec->SetAttribute("u0a", Utils::UnsignedToString(e.u0a));
        grec->LinkEndChild(rec);
    }
    parent->LinkEndChild(grec);
    return grec;
}

// Each Param takes its name and info from GetNames and GetInfos by column position k. Every row
// must therefore hold as many values as there are names. A mismatch, a missing row_unks entry or
// an unknown type aborts with nullptr, and the unique_ptrs free the partial GDAT and Data.
TiXmlElement *GopFile::DecompileGdat(TiXmlNode *parent) const
{
    std::vector<std::string> names, infos;
    if (!GetNames(names) || !GetInfos(infos))
    {
        DebugPrintf("%s: GetNames failed.\n", DECOMPILE_GDAT);
        return nullptr;
    }
    if (names.size() != infos.size())
    {
        DebugPrintf("%s names - infos size mismatch.\n", DECOMPILE_GDAT);
        return nullptr;
    }

    // Released with everything in it unless it is handed to the parent.
    std::unique_ptr<TiXmlElement> gdat(new TiXmlElement("GDAT"));
    Utils::WriteComment(gdat.get(), GDAT_COMMENT);

    GDatValue v;
    for (size_t r = 0; r < rows.size(); r++)
    {
        const GDatRow &row = rows[r];
        // row_unks runs parallel to rows: the unk of row r is row_unks[r].
        if (r >= row_unks.size())
        {
            DebugPrintf("%s: Internal error.\n", DECOMPILE_GDAT);
            return nullptr;
        }
        std::unique_ptr<TiXmlElement> data(new TiXmlElement("Data"));
        data->SetAttribute("unk", Utils::UnsignedToString(row_unks[r]));
        // Checked before the loop, so names[k] and infos[k] stay in range as long as Next yields
        // Count() values.
        if (row.Count() != names.size())
        {
            DebugPrintf("%s: gdat size mismatch with names/infos.\n", DECOMPILE_GDAT);
            return nullptr;
        }

        size_t cursor = 0;
        // The cursor starts at 0 for each row, and the loop ends when Next returns false. v is
        // reused for every value of every row.
        for (size_t k = 0; row.Next(&cursor, v); k++)
        {
            const GopTypeInfo *info = GetGopTypeInfo(v.type);
            if (!info)
            {
                DebugPrintf("%s: Internal error.\n", DECOMPILE_GDAT);
                return nullptr;
            }
            TiXmlElement *param = new TiXmlElement("Param");
            param->SetAttribute("value", value_text(v, info->kind));
            param->SetAttribute("type", info->name);
            param->SetAttribute("name", names[k]);
            param->SetAttribute("info", infos[k]);
            data->LinkEndChild(param);
        }
        gdat->LinkEndChild(data.release());
    }

    // The pointer is taken before release, since release hands ownership to parent.
    TiXmlElement *result = gdat.get();
    parent->LinkEndChild(gdat.release());
    return result;
}

bool GopFile::Compile(TiXmlDocument *doc, bool)
{
    // A failed compile leaves nothing that Save could write.
    bool ok = CompileDocument(doc);
    // The Compile steps push into members as they go, so a failure midway would otherwise leave a
    // partial table.
    if (!ok)
        Reset();
    return ok;
}

// Reset comes first, so a second compile does not append to earlier data. The first GMET is
// compiled before the other children wherever it stands, because CompileGdat takes its types from
// the TYPE column. Every GREC and GDAT is then compiled in document order, so several GDAT
// elements append rows.
bool GopFile::CompileDocument(TiXmlDocument *doc)
{
    Reset();
    TiXmlElement *root = doc ? Utils::FindRoot(TiXmlHandle(doc), "GOP") : nullptr;
    if (!root)
    {
        DebugPrintf("Cannot find\"GOP\" in xml.\n");
        return false;
    }

    const TiXmlElement *gmet = root->FirstChildElement("GMET");
    // A missing GMET is not an error here.
    if (gmet && !CompileGmet(gmet))
        return false;

    for (const TiXmlElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        if (e->ValueStr() == "GREC" && !CompileGrec(e))
            return false;
        if (e->ValueStr() == "GDAT" && !CompileGdat(e))
            return false;
    }
    return true;
}

bool GopFile::CompileGmet(const TiXmlElement *root)
{
    // For example, row_types "si" with rows "abc|7" gives a string row "abc", then a number row 7.
    for (const TiXmlElement *e = root->FirstChildElement("Column"); e; e = e->NextSiblingElement("Column"))
    {
        const int line = e->Row();
        GopColumn column;
        std::string row_types;
        std::vector<std::string> items;

        if (!Utils::ReadAttrString(e, "name", column.name))
        {
            DebugPrintf("%s: failed to read attribute \"name\", at line %d.\n", COMPILE_GMET, line);
            return false;
        }
        if (!Utils::ReadAttrString(e, "row_types", row_types))
        {
            DebugPrintf("%s: failed to read attribute \"row_types\", at line %d.\n", COMPILE_GMET, line);
            return false;
        }
        if (!Utils::ReadAttrMultipleStrings(e, "rows", items, '|', false))
        {
            DebugPrintf("%s: failed to read attribute \"rows\", at line %d.\n", COMPILE_GMET, line);
            return false;
        }
        // For example, row_types "iis" with rows "1|2" fails, since 3 letters meet 2 items.
        if (row_types.size() != items.size())
        {
            DebugPrintf("%s: Error: \"row_types\" needs to have same number of elements than \"rows\". At line "
                        "%d.\n",
                        COMPILE_GMET, line);
            return false;
        }

        column.rows.resize(items.size());
        for (size_t i = 0; i < items.size(); i++)
        {
            GopRow &row = column.rows[i];
            if (row_types[i] == 'i')
            {
                uint32_t n = Utils::GetUnsigned(items[i], 65536);
                // Only 0 to 65535 pass, since the value is stored as uint16_t. The message counts
                // a text that is not a number among the failures of this test.
                if (n > 65535)
                {
                    DebugPrintf("%s: a number value is either not a number or too large for 16bit, at line %d.\n",
                                COMPILE_GMET, line);
                    return false;
                }
                // Every row of the TYPE column must be 's'. An 'i' row there fails, even with a
                // valid number.
                if (column.name == "TYPE")
                {
                    DebugPrintf("%s: the \"row_types\" for column \"TYPE\" must be all 's', at line %d.\n",
                                COMPILE_GMET, line);
                    return false;
                }
                row.number = (uint16_t)n;
            }
            else if (row_types[i] == 's')
            {
                row.is_string = true;
                row.str.swap(items[i]);
            }
            else
            {
                DebugPrintf("%s: Unrecognized type '%c', at line %d.\n", COMPILE_GMET, row_types[i], line);
                return false;
            }
        }
        // A column is appended only once all its rows pass. Columns already appended stay on a
        // later failure until Compile's Reset clears them.
        columns.push_back(std::move(column));
    }

    GopColumn type_column;
    // Only whether the lookup succeeds matters; type_column is not used afterwards.
    if (!GetColumn("TYPE", type_column))
    {
        DebugPrintf("%s: Error: \"TYPE\" column is mandatory.\n", COMPILE_GMET);
        return false;
    }
    return true;
}

bool GopFile::CompileGrec(const TiXmlElement *root)
{
    for (const TiXmlElement *e = root->FirstChildElement("Rec"); e; e = e->NextSiblingElement("Rec"))
    {
        GrecEntry rec;
        const char *missing = nullptr;
        if (!Utils::ReadAttrString(e, "name", rec.name))
            missing = "name";
        else if (!Utils::ReadAttrUnsigned(e, "u00", &rec.u00))
            missing = "u00";
        else if (!Utils::ReadAttrUnsigned(e, "u04", &rec.u04))
            missing = "u04";
        else if (!Utils::ReadAttrUnsigned(e, "u0a", &rec.u0a))
            missing = "u0a";
        // missing names the first attribute that failed, in the order name, u00, u04, u0a.
        if (missing)
        {
            DebugPrintf("%s: Failed to read attribute \"%s\", at line %d.\n", COMPILE_GREC, missing, e->Row());
            return false;
        }
        records.push_back(std::move(rec));
    }
    return true;
}

// The types from the TYPE column fix how many Params each Data must have and how each value is
// read. unk is pushed before the Params are compiled, so after a failure row_unks can hold one
// more entry than rows. Compile's Reset discards both.
bool GopFile::CompileGdat(const TiXmlElement *root)
{
    std::vector<GopType> types;
    if (!GetTypes(types))
        return false;

    std::vector<GDatValue> values;
    GDatRow row;
    for (const TiXmlElement *e = root->FirstChildElement("Data"); e; e = e->NextSiblingElement("Data"))
    {
        uint32_t unk;
        if (!Utils::ReadAttrUnsigned(e, "unk", &unk))
        {
            DebugPrintf("%s: Failed to read attribute \"unk\", at line %d.\n", COMPILE_GDAT, e->Row());
            return false;
        }
        row_unks.push_back(unk);

        // Every row starts from default values, so nothing carries over from the previous Data.
        values.assign(types.size(), GDatValue());
        if (!CompileGdatParams(e, values, types))
            return false;

        // The row object is reused, so it is cleared before being refilled and copied into rows.
        row.Clear();
        for (const GDatValue &v : values)
            row.Append(v);
        rows.push_back(row);
    }
    return true;
}

// Params pair with types by position: the k-th Param is read as types[k]. With three types, a
// fourth Param fails inside the loop, and only two Params fail after it.
bool GopFile::CompileGdatParams(const TiXmlElement *root, std::vector<GDatValue> &values,
                                const std::vector<GopType> &types)
{
    size_t k = 0;
    for (const TiXmlElement *e = root->FirstChildElement("Param"); e; e = e->NextSiblingElement("Param"), k++)
    {
        // Checked before values[k] is touched, since values holds types.size() entries.
        if (k >= types.size())
        {
            DebugPrintf("%s: The number of \"Param\" must be the same than the number of \"TYPE\" in \"GMET\", at "
                        "line %d.\n",
                        COMPILE_PARAMS, root->Row());
            return false;
        }

        GDatValue &v = values[k];
        v.type = types[k];
        const char *what = "";
        if (!read_value(e, GetGopTypeInfo(types[k])->kind, v, &what))
        {
            DebugPrintf("%s: Failed to read %s value, at line %d.\n", COMPILE_PARAMS, what, e->Row());
            return false;
        }
    }
    if (k < types.size())
    {
        DebugPrintf("%s: The number of \"Param\" must be the same than the number of \"TYPE\" in \"GMET\", at line "
                    "%d.\n",
                    COMPILE_PARAMS, root->Row());
        return false;
    }
    return true;
}
