// Times loading, disassembling and saving a script binary of about 1 MiB with
// 10,000 texts, each shown after a speaker call among ordinary instructions,
// and assembling its text back and saving the result, which must give the
// same bytes. Assembling and saving must stay under 0.2 s and within 3 times
// the disassembly time of the same run; the program fails otherwise.
// Usage: asb_disasm_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AsbFile.h"
#include "asb_builder.h"
#include "asb_images.h"

namespace
{

// NUM_TEXTS must be a multiple of TEXTS_PER_FUNCTION, since num_functions is their truncated
// quotient and any remaining texts would never be shown; here 10000 / 100 gives 100 functions of
// 100 texts each.
const int NUM_TEXTS = 10000;
const int TEXTS_PER_FUNCTION = 100;

// All texts are added to the builder first and their ids kept, then the function names, then the
// code. Each show instruction refers to a text by the id AddString returned for it.
std::vector<uint8_t> build_script()
{
    test::AsbBuilder b;
    b.name = "bench";

    std::vector<uint32_t> texts;
    for (int i = 0; i < NUM_TEXTS; i++)
    {
        char buf[96];
        snprintf(buf, sizeof(buf), "Text %05d of the script, with\na second line.", i);
        texts.push_back(b.AddString(buf));
    }

    const int num_functions = NUM_TEXTS / TEXTS_PER_FUNCTION;
    for (int f = 0; f < num_functions; f++)
        b.AddString("function_" + std::to_string(f));

    // address counts the code bytes of the functions built so far. This makes start the offset of
    // each text's group counted from the first function's code, for the 100 functions taken in the
    // order they are added.
    uint32_t address = 0;
    for (int f = 0; f < num_functions; f++)
    {
        test::AsbCode code;
        for (int t = 0; t < TEXTS_PER_FUNCTION; t++)
        {
            // start is taken before the speaker call, so each group's jz targets that group's own
            // first instruction. The speaker argument cycles through 29 values.
            uint32_t start = address + (uint32_t)code.size();
            code.speaker((uint32_t)(t % 29))
                .show(texts[(size_t)(f * TEXTS_PER_FUNCTION + t)])
                .op28(0x10, (uint32_t)t, 200)
                .asgn((uint8_t)(t % 8), 300)
                .pushv((uint8_t)(t % 8))
                .jmpa({1, 2})
                .jz(start);
        }
        code.ret();
        b.AddFunction("function_" + std::to_string(f), 1, 8, code.bytes);
        // Advanced only after the function is added, so the next function's offsets begin where
        // this one's code ends.
        address += (uint32_t)code.size();
    }
    return b.Build();
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for a non-number, and that, like any negative count, is raised to one run.
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1)
        runs = 1;

    std::vector<uint8_t> image = build_script();

    // Each best starts at 1e30, so the first run's time always replaces it and the minimum over
    // the runs is reported.
    double best_load = 1e30, best_disasm = 1e30, best_save = 1e30, best_assemble = 1e30;
    size_t text_size = 0;

    for (int r = 0; r < runs; r++)
    {
        AsbFile asb;
        auto t0 = std::chrono::steady_clock::now();
        if (!asb.Load(image.data(), image.size()))
            return 1;
        best_load = std::min(best_load, ms_since(t0));

        t0 = std::chrono::steady_clock::now();
        size_t size = 0;
        uint8_t *text = asb.Disassemble(&size);
        if (!text)
            return 1;
        best_disasm = std::min(best_disasm, ms_since(t0));
        text_size = size;
        delete[] text;

        t0 = std::chrono::steady_clock::now();
        uint64_t saved_size = 0;
        uint8_t *saved = asb.Save(&saved_size);
        if (!saved)
            return 1;
        best_save = std::min(best_save, ms_since(t0));
        // The size is compared first, and && stops there on a mismatch, so std::equal never reads
        // past the end of a shorter saved buffer.
        bool same = saved_size == image.size() && std::equal(image.begin(), image.end(), saved);
        delete[] saved;
        if (!same)
        {
            fprintf(stderr, "Save did not give back the loaded bytes\n");
            return 1;
        }

        // The text is produced outside the timer, so the assemble time covers only Assemble
        // followed by Save on a fresh AsbFile.
        const std::string text_bytes = test::disassembly(asb);
        AsbFile assembled;
        t0 = std::chrono::steady_clock::now();
        if (!assembled.Assemble((const uint8_t *)text_bytes.data(), text_bytes.size()))
            return 1;
        uint64_t built_size = 0;
        uint8_t *built = assembled.Save(&built_size);
        if (!built)
            return 1;
        best_assemble = std::min(best_assemble, ms_since(t0));
        same = built_size == image.size() && std::equal(image.begin(), image.end(), built);
        delete[] built;
        if (!same)
        {
            fprintf(stderr, "Assembling the text did not give back the script's bytes\n");
            return 1;
        }
    }

    // The speaker search for a single text walks all the code; time a few.
    AsbFile asb;
    asb.Load(image.data(), image.size());
    // With 50 samples, strings 0, 200, 400, up to 9800 are looked up, and the average time per
    // lookup is printed.
    const int samples = 50;
    auto t0 = std::chrono::steady_clock::now();
    size_t found = 0;
    for (int i = 0; i < samples; i++)
        found += asb.GetTalker(asb.GetStrings()[(size_t)(i * (NUM_TEXTS / samples))].offset).size();
    double per_talker = ms_since(t0) / samples;

    printf("script: %zu bytes (%.2f MiB), %d texts, %d functions\n", image.size(), image.size() / 1048576.0,
           NUM_TEXTS, NUM_TEXTS / TEXTS_PER_FUNCTION);
    printf("assembly text: %zu bytes\n", text_size);
    printf("best of %d runs: load %.2f ms, disassemble %.2f ms, save %.2f ms\n", runs, best_load, best_disasm,
           best_save);
    printf("single GetTalker lookup: %.3f ms (%zu bytes of names found)\n", per_talker, found);

    // The limit is whichever is smaller: 200 ms or three times the best disassembly. For example,
    // 40 ms of disassembly gives a 120 ms limit, and 100 ms gives 200 ms.
    const double limit = std::min(200.0, 3 * best_disasm);
    printf("assemble + save: %.2f ms (%.2f x disassembly; limit %.2f ms)\n", best_assemble,
           best_assemble / best_disasm, limit);
    // The program exits with 1 here, so a script running the benchmark sees the failure.
    if (best_assemble > limit)
    {
        fprintf(stderr, "Assembling and saving is too slow\n");
        return 1;
    }
    return 0;
}
