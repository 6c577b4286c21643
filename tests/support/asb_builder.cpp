#include "asb_builder.h"

#include <cstring>

namespace test
{

AsbCode &AsbCode::u8(uint8_t v)
{
    bytes.push_back(v);
    return *this;
}

AsbCode &AsbCode::u32(uint32_t v)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back((uint8_t)(v >> (8 * i)));
    return *this;
}

AsbCode &AsbCode::raw(const std::vector<uint8_t> &b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}

AsbCode &AsbCode::jmpa(const std::vector<uint32_t> &values)
{
    u8(0x24).u8((uint8_t)values.size());
    for (uint32_t v : values)
        u32(v);
    return *this;
}

uint32_t AsbBuilder::AddString(const std::string &text)
{
    uint32_t offset = 0;
    for (const std::string &s : strings)
        offset += (uint32_t)s.size() + 1;
    strings.push_back(text);
    return offset;
}

uint32_t AsbBuilder::StringOffset(const std::string &text) const
{
    uint32_t offset = 0;
    for (const std::string &s : strings)
    {
        if (s == text)
            return offset;
        offset += (uint32_t)s.size() + 1;
    }
    return 0xFFFFFFFF;
}

uint32_t AsbBuilder::AddFunction(const std::string &fname, uint32_t num_params, uint32_t num_locals,
                                 const std::vector<uint8_t> &code)
{
    if (StringOffset(fname) == 0xFFFFFFFF)
        AddString(fname);
    AsbBuilderFunction f;
    f.name = fname;
    f.num_params = num_params;
    f.num_locals = num_locals;
    f.code = code;
    functions.push_back(f);
    return (uint32_t)(functions.size() - 1);
}

uint32_t AsbBuilder::CodeAddress(size_t idx) const
{
    uint32_t address = 0;
    for (size_t i = 0; i < idx && i < functions.size(); i++)
        address += (uint32_t)functions[i].code.size();
    return address;
}

uint32_t get32(const std::vector<uint8_t> &image, size_t pos)
{
    return (uint32_t)image.at(pos) | ((uint32_t)image.at(pos + 1) << 8) | ((uint32_t)image.at(pos + 2) << 16) |
           ((uint32_t)image.at(pos + 3) << 24);
}

void put32(std::vector<uint8_t> &image, size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        image.at(pos + i) = (uint8_t)(value >> (8 * i));
}

std::vector<uint8_t> AsbBuilder::Build() const
{
    const size_t num_funcs = functions.size();
    const size_t code_offset = asb::HEADER_SIZE + asb::FUNC_DEF_SIZE * num_funcs;

    std::vector<uint8_t> image(code_offset, 0);

    size_t name_len = name.size() < 32 ? name.size() : 32;
    memcpy(&image[asb::NAME], name.data(), name_len);

    put32(image, asb::FUNCS_OFFSET, (uint32_t)asb::HEADER_SIZE);
    put32(image, asb::NUM_FUNCS, (uint32_t)num_funcs);
    put32(image, asb::CODE_OFFSET, (uint32_t)code_offset);

    uint32_t address = 0;
    for (size_t i = 0; i < num_funcs; i++)
    {
        const AsbBuilderFunction &f = functions[i];
        size_t def = asb::HEADER_SIZE + asb::FUNC_DEF_SIZE * i;
        put32(image, def + asb::DEF_NAME_OFFSET, StringOffset(f.name));
        put32(image, def + asb::DEF_NUM_PARAMS, f.num_params);
        put32(image, def + asb::DEF_NUM_LOCALS, f.num_locals);
        put32(image, def + asb::DEF_CODE_OFFSET, address);
        put32(image, def + asb::DEF_CODE_SIZE, (uint32_t)f.code.size());
        image.insert(image.end(), f.code.begin(), f.code.end());
        address += (uint32_t)f.code.size();
    }

    put32(image, asb::CODE_SIZE, address);

    while (image.size() % 4 != 0)
        image.push_back(0);

    const size_t strings_offset = image.size();
    for (const std::string &s : strings)
    {
        image.insert(image.end(), s.begin(), s.end());
        image.push_back(0);
    }

    put32(image, asb::STRINGS_OFFSET, (uint32_t)strings_offset);
    put32(image, asb::STRINGS_SIZE, (uint32_t)(image.size() - strings_offset));
    put32(image, asb::FILE_SIZE, (uint32_t)image.size());
    return image;
}

} // namespace test
