// Seeds for registry_store: stores written by the store writer.
#include <string>

#include "MemoryStream.h"
#include "UtilsRegistry.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    // The three stores are an empty store, a single binary value, and three values. The binary
    // value keeps its NUL byte because the string is built with length 4. The three-value store
    // has an empty name, an empty key, empty data and a 300-byte string.
    std::vector<std::vector<Utils::RegistryValue>> stores = {
        {},
        {{REG_BINARY, "Software\\Tool", "Data", std::string("\x01\x02\x00\x04", 4)}},
        {{REG_SZ, "Software\\Tool", "", "default text"}, {REG_BINARY, "", "root value", ""},
         {REG_SZ, "A\\B\\C", "Name", std::string(300, 'x')}},
    };
    for (size_t i = 0; i < stores.size(); i++)
    {
        MemoryStream ms;
        // Each store is written into a MemoryStream and saved as store0, store1 or store2. Any
        // failure exits 1.
        if (!Utils::WriteRegistryStore(&ms, stores[i]) ||
            !ms.SaveToFile(std::string(argv[1]) + "/store" + std::to_string(i), true))
            return 1;
    }
    return 0;
}
