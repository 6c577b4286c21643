// Times loading and saving a parameter table of 100,000 rows of 20 mixed
// columns (about 10 MiB) and measures the peak memory of each against the
// file size. With "xml" it also times decompiling to a file and compiling
// back, against TinyXML printing and parsing the same document.
// Usage: gop_bench [runs] [xml]
//
// Every measurement runs in a fresh process of this program, so that the
// peak resident size (VmHWM) belongs to that operation alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "GopFile.h"
#include "Utils.h"
#include "gop_writer.h"

namespace
{

const uint32_t NUM_ROWS = 100000;

// The table has 20 columns, whose types repeat Int32, Float32 and String. The TYPE, NAME and INFO
// header columns describe each of those 20 columns, and main's "20 columns" output relies on this
// count.
test::GopTestTable bench_table()
{
    const std::vector<std::string> types = {
        "RecId",  "String", "Int32",   "Int16",   "Int8",      "UInt32",    "UInt16",
        "UInt8",  "bool",   "Float32", "Vector3", "Rgba",      "FRgb",      "IVector4",
        "Vector4", "MagicType", "Direction", "Int32", "Float32", "String",
    };
    std::vector<std::string> names, infos;
    for (size_t i = 0; i < types.size(); i++)
    {
        names.push_back("column_" + std::to_string(i));
        infos.push_back("What column " + std::to_string(i) + " holds");
    }
    test::GopTestTable t;
    t.column("TYPE", types).column("NAME", names).column("INFO", infos);
    t.records.push_back({0, 1, "SelfId", 0});

    // x is a linear congruential generator seeded with 12345 that wraps modulo 2^32. It is
    // advanced once per cell, so every run builds the same table.
    uint32_t x = 12345;
    for (uint32_t r = 0; r < NUM_ROWS; r++)
    {
        std::vector<test::GopTestValue> row;
        for (const std::string &type : types)
        {
            x = x * 1103515245u + 12345u;
            // The 100,000 rows share only 30000 record ids, so row 30000 gets rec_0 again. Text
            // cells take 200 distinct values, and bool is bit 16 of x.
            if (type == "RecId")
                row.push_back(test::GopTestValue::of_text("rec_" + std::to_string(r % 30000)));
            else if (type == "String")
                row.push_back(test::GopTestValue::of_text("text number " + std::to_string(x % 200)));
            else if (type == "bool")
                row.push_back(test::GopTestValue::of_int((x >> 16) & 1));
            else if (type == "Float32" || type == "Vector3" || type == "FRgb" || type == "Vector4")
                row.push_back(test::GopTestValue::of_floats(
                    {(float)(x % 10000) / 7.0f, (float)r * 0.25f, -1.5f, 1e-3f * (float)(x % 97)}));
            else
                row.push_back(test::GopTestValue::of_ints({(int32_t)x, (int32_t)(x >> 3), -7, 9}));
        }
        t.row(r, row);
    }
    return t;
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A field of /proc/self/status in KiB.
long status_kib(const char *field)
{
    // The function returns -1 when the status file cannot be opened or the field is missing. The
    // ':' check keeps a field from matching a longer name that begins with it, and atol skips the
    // spaces before the number.
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    size_t len = strlen(field);
    while (fgets(line, sizeof(line), f))
    {
        if (strncmp(line, field, len) == 0 && line[len] == ':')
        {
            value = atol(line + len + 1);
            break;
        }
    }
    fclose(f);
    return value;
}

// Starts the peak resident size afresh from the current one.
void reset_peak()
{
    // Writing 5 to clear_refs makes Linux reset VmHWM to the current resident size. If the file
    // cannot be opened, nothing is reset.
    FILE *f = fopen("/proc/self/clear_refs", "w");
    if (f)
    {
        fputs("5", f);
        fclose(f);
    }
}

// The XML form, each step against TinyXML on the same document, in one
// process: a first round maps the memory (this machine takes tens of
// microseconds for the first touch of every page, and the document of this
// table takes more than a GiB), the best of the rounds after it is reported.
int measure_xml(const std::string &gop_path, const std::string &xml_path)
{
    GopFile gop;
    if (!gop.LoadFromFile(gop_path))
        return 1;
    const std::string floor_path = xml_path + ".floor";
    // Index 0 holds the first round, which pays for first touches of pages. Index 1 holds the best
    // of rounds 1 and 2.
    double dec[2] = {1e30, 1e30}, print[2] = {1e30, 1e30}, comp[2] = {1e30, 1e30}, parse[2] = {1e30, 1e30};
    for (int round = 0; round < 3; round++)
    {
        int k = round == 0 ? 0 : 1;
        auto t0 = std::chrono::steady_clock::now();
        if (!gop.DecompileToFile(xml_path))
            return 1;
        dec[k] = std::min(dec[k], ms_since(t0));

        TiXmlDocument *doc = gop.Decompile();
        t0 = std::chrono::steady_clock::now();
        bool printed = doc && doc->SaveFile(floor_path.c_str());
        print[k] = std::min(print[k], ms_since(t0));
        delete doc;
        if (!printed)
            return 1;

        GopFile back;
        t0 = std::chrono::steady_clock::now();
        if (!back.CompileFromFile(xml_path))
            return 1;
        comp[k] = std::min(comp[k], ms_since(t0));

        TiXmlDocument parsed;
        t0 = std::chrono::steady_clock::now();
        if (!parsed.LoadFile(xml_path.c_str(), TIXML_ENCODING_LEGACY))
            return 1;
        parse[k] = std::min(parse[k], ms_since(t0));
    }
    printf("xml file: %.2f MiB\n", (double)Utils::GetFileSize(xml_path) / 1048576.0);
    printf("decompile to file: %8.1f ms (TinyXML printing the built document: %7.1f ms, ratio %.2f); "
           "first round %.1f ms against %.1f ms\n",
           dec[1], print[1], dec[1] / print[1], dec[0], print[0]);
    printf("compile from file: %8.1f ms (TinyXML parsing the file: %7.1f ms, ratio %.2f); "
           "first round %.1f ms against %.1f ms\n",
           comp[1], parse[1], comp[1] / parse[1], comp[0], parse[0]);
    // No peak reset is made in this path, so VmHWM covers the whole process, loading included.
    printf("peak resident size of the XML rounds: %.1f MiB\n", status_kib("VmHWM") / 1024.0);
    return 0;
}

// One measurement in this process: prints "name ms peak_kib".
int measure(const std::string &what, const std::string &gop_path, const std::string &xml_path)
{
    GopFile gop;
    // The peak is reported as growth over this resident size, taken before anything is loaded.
    long base = status_kib("VmRSS");
    reset_peak();

    auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    if (what == "load")
    {
        ok = gop.LoadFromFile(gop_path);
    }
    else if (what == "save")
    {
        // For save, the load is untimed and the peak is reset after it. Since base was read before
        // the load, the reported save peak still includes the loaded table.
        ok = gop.LoadFromFile(gop_path);
        reset_peak();
        t0 = std::chrono::steady_clock::now();
        ok = ok && gop.SaveToFile(gop_path + ".out");
    }
    else if (what == "xml")
    {
        // The xml measurement prints its own lines instead of the one line run_child parses, so
        // main runs it without a pipe.
        return measure_xml(gop_path, xml_path);
    }
    double ms = ms_since(t0);
    long peak = status_kib("VmHWM") - base;

    // The same again in this process, where the memory is already mapped:
    // this machine takes tens of microseconds per first touch of a page.
    double warm = ms;
    if (ok && what == "load")
    {
        GopFile again;
        auto t1 = std::chrono::steady_clock::now();
        ok = again.LoadFromFile(gop_path);
        warm = ms_since(t1);
    }
    else if (ok && what == "save")
    {
        auto t1 = std::chrono::steady_clock::now();
        ok = gop.SaveToFile(gop_path + ".out");
        warm = ms_since(t1);
    }
    if (!ok)
    {
        fprintf(stderr, "%s failed\n", what.c_str());
        return 1;
    }
    // The output is one line with name, cold ms, warm ms and peak KiB, in the format run_child's
    // sscanf expects.
    printf("%s %.1f %.1f %ld\n", what.c_str(), ms, warm, peak);
    return 0;
}

// The times start high so that run_child keeps their minimum, and the peak starts at 0 so that it
// keeps the maximum.
struct Result
{
    double ms = 1e30;
    double warm_ms = 1e30;
    long peak_kib = 0;
};

// Each run forks a child that executes this same binary with --measure and its stdout on a pipe,
// so each run's VmHWM belongs to one operation in a fresh process.
Result run_child(const std::string &what, const std::string &gop_path, const std::string &xml_path, int runs)
{
    Result best;
    for (int r = 0; r < runs; r++)
    {
        int fds[2];
        if (pipe(fds) != 0)
            exit(1);
        pid_t pid = fork();
        if (pid == 0)
        {
            // The pipe's write end becomes stdout, so the child's printf line reaches the parent.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl("/proc/self/exe", "gop_bench", "--measure", what.c_str(), gop_path.c_str(), xml_path.c_str(),
                  (char *)nullptr);
            // _exit is called if exec fails, which ends the child without flushing stdio buffers
            // copied from the parent.
            _exit(127);
        }
        // The parent closes its write end, so the read sees end of file if the child exits without
        // output.
        close(fds[1]);
        char buf[256] = {};
        ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        char name[64];
        double ms, warm;
        long peak;
        // Any unreadable line or nonzero child status ends the whole program with 1.
        if (n <= 0 || sscanf(buf, "%63s %lf %lf %ld", name, &ms, &warm, &peak) != 4 || status != 0)
        {
            fprintf(stderr, "measurement %s failed\n", what.c_str());
            exit(1);
        }
        best.ms = std::min(best.ms, ms);
        best.warm_ms = std::min(best.warm_ms, warm);
        best.peak_kib = std::max(best.peak_kib, peak);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly five arguments select the child mode that run_child and the xml step start.
    if (argc == 5 && std::string(argv[1]) == "--measure")
        return measure(argv[2], argv[3], argv[4]);

    int runs = argc > 1 ? atoi(argv[1]) : 3;
    if (runs < 1)
        runs = 1;
    bool xml = argc > 2 && std::string(argv[2]) == "xml";

    // mkdtemp replaces the X characters in place, so dir_template then holds the created folder's
    // name.
    char dir_template[] = "/tmp/gop_bench_XXXXXX";
    if (!mkdtemp(dir_template))
        return 1;
    const std::string dir = dir_template;
    const std::string gop_path = dir + "/table.gop", xml_path = dir + "/table.gop.xml";

    std::string image = test::build_gop(bench_table());
    if (!Utils::WriteFileBool(gop_path, image.data(), image.size(), true, false))
        return 1;
    double mib = image.size() / 1048576.0;
    printf("table: %u rows x 20 columns, %.2f MiB\n", NUM_ROWS, mib);

    Result load = run_child("load", gop_path, xml_path, runs);
    Result save = run_child("save", gop_path, xml_path, runs);
    printf("load: %7.1f ms in a fresh process (%.1f ms again in the same one), peak %6.1f MiB (%.2f x the file)\n",
           load.ms, load.warm_ms, load.peak_kib / 1024.0, load.peak_kib / 1024.0 / mib);
    printf("save: %7.1f ms in a fresh process (%.1f ms again in the same one), peak %6.1f MiB (%.2f x the file)\n",
           save.ms, save.warm_ms, save.peak_kib / 1024.0, save.peak_kib / 1024.0 / mib);

    if (xml)
    {
        // stdout may be fully buffered when redirected, and flushing here keeps the lines above
        // ahead of the child's xml output.
        fflush(stdout);
        pid_t pid = fork();
        if (pid == 0)
        {
            // This child writes straight to the inherited stdout, so its lines appear as
            // measure_xml prints them.
            execl("/proc/self/exe", "gop_bench", "--measure", "xml", gop_path.c_str(), xml_path.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A failed xml measurement only prints a warning, and main still removes the folder and
        // returns 0.
        if (status != 0)
            fprintf(stderr, "xml measurement failed\n");
    }

    // This removes the table along with the .out, .xml and .floor files the children left behind.
    Utils::RemoveDirFull(dir);
    return 0;
}
