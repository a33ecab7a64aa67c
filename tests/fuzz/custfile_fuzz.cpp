// The customization reader. The last byte picks the road: the bytes read
// as a file from disk (text mode, CR LF dropped) or from memory, with or
// without empty fields, once or again after a rewind; a folder opened as
// if it were the file, whose read error must become the reader's failure;
// or a round trip in which the writer's output of fields taken from the
// input must read back as the same values. The first four bytes pick the
// type of each field read; the rest is the file.
#include "base/custfile.h"
#include "base/custwriter.h"
#include "base/pathname.h"
#include "base/string.h"
#include "tests/fuzz/fuzzing.h"
#include "tests/support/handler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One field in the type the selector names; answers 0 once the stream
// has failed or ended.
bool readOne(CustomInput &in, int type) {
    switch (type % 11) {
    case 0: { String v; in >> v; break; }
    case 1: { char v = 0; in >> v; break; }
    case 2: { unsigned char v = 0; in >> v; break; }
    case 3: { short v = 0; in >> v; break; }
    case 4: { unsigned short v = 0; in >> v; break; }
    case 5: { int v = 0; in >> v; break; }
    case 6: { unsigned int v = 0; in >> v; break; }
    case 7: { long v = 0; in >> v; break; }
    case 8: { unsigned long v = 0; in >> v; break; }
    case 9: { float v = 0; in >> v; break; }
    default: { double v = 0; in >> v; break; }
    }
    return in.good();
}

// Reads records of the selected field types until the input ends or fails;
// the field count is bounded so a huge file of empty records cannot stall.
void readAll(CustomInput &in, std::vector<uint8_t> const &types, bool empty) {
    size_t fields = 0;
    size_t next = 0;
    while (!in.eof() && !in.fail() && fields < 100000) {
        if (empty)
            in >> allowEmpty;
        int perRecord = 1 + types[next % types.size()] / 64;
        for (int i = 0; i < perRecord && readOne(in, types[next++ % types.size()]); ++i)
            ++fields;
        in >> nextRecord;
        ++fields;
    }
    (void)in.position();
}

[[noreturn]] void fault(char const *what, std::string const &wrote, std::string const &file) {
    std::fprintf(stderr, "custfile: %s: wrote '%s'\nfile:\n%s\n", what, wrote.c_str(), file.c_str());
    std::abort();
}

// Texts without NUL (String stops there) and integers of every width go out
// through the writer and must come back field for field, record for record.
void roundTrip(FuzzedDataProvider &provider) {
    struct Field {
        int kind;  // 0 text, 1 long, 2 unsigned long, 3 short, 4 char
        std::string text;
        long number;
        unsigned long unsignedNumber;
    };
    std::vector<std::vector<Field>> records;
    while (provider.remaining_bytes() > 0 && records.size() < 64) {
        std::vector<Field> record;
        int count = provider.ConsumeIntegralInRange<int>(1, 5);
        for (int i = 0; i < count; ++i) {
            Field f{provider.ConsumeIntegralInRange<int>(0, 4), "", 0, 0};
            if (f.kind == 0) {
                f.text = provider.ConsumeRandomLengthString(64);
                f.text = f.text.substr(0, std::strlen(f.text.c_str()));
                if (f.text.empty())
                    f.text = "x";
            } else if (f.kind == 3) {
                f.number = provider.ConsumeIntegral<short>();
            } else if (f.kind == 4) {
                f.number = provider.ConsumeIntegral<char>();
                if (f.number == 0)
                    f.number = 1;  // a NUL char field is the end of its text
            } else {
                f.number = provider.ConsumeIntegral<long>();
                f.unsignedNumber = provider.ConsumeIntegral<unsigned long>();
            }
            record.push_back(f);
        }
        records.push_back(record);
    }

    std::stringbuf sink;
    {
        CustomOutput out(&sink);
        for (auto const &record : records) {
            for (auto const &f : record) {
                switch (f.kind) {
                case 0: out << String(f.text.c_str()); break;
                case 1: out << f.number; break;
                case 2: out << f.unsignedNumber; break;
                case 3: out << static_cast<short>(f.number); break;
                default: out << static_cast<char>(f.number); break;
                }
            }
            out << endRecord;
        }
        out.nextRecord();
        if (!out.good())
            fault("the writer failed", "", sink.str());
    }

    std::string file = sink.str();
    std::stringbuf source(file);
    CustomInput in(&source);
    for (auto const &record : records) {
        for (auto const &f : record) {
            switch (f.kind) {
            case 0: {
                String v;
                in >> v;
                if (!in.good() || std::strcmp(f.text.c_str(), v.chars()) != 0)
                    fault("text changed", f.text, file);
                break;
            }
            case 1: {
                long v = 0;
                in >> v;
                if (!in.good() || v != f.number)
                    fault("long changed", std::to_string(f.number), file);
                break;
            }
            case 2: {
                unsigned long v = 0;
                in >> v;
                if (!in.good() || v != f.unsignedNumber)
                    fault("unsigned long changed", std::to_string(f.unsignedNumber), file);
                break;
            }
            case 3: {
                short v = 0;
                in >> v;
                if (!in.good() || v != f.number)
                    fault("short changed", std::to_string(f.number), file);
                break;
            }
            default: {
                char v = 0;
                in >> v;
                if (!in.good() || v != static_cast<char>(f.number))
                    fault("char changed", std::to_string(f.number), file);
                break;
            }
            }
        }
        in >> nextRecord;
    }
}

}  // namespace

VY_FUZZ_SET_UP(true)

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    HandlerGuard guard;
    FuzzedDataProvider provider(data, size);
    int road = provider.ConsumeIntegralInRange<int>(0, 8);
    if (road == 7) {
        roundTrip(provider);
        return 0;
    }
    std::vector<uint8_t> types = provider.ConsumeBytes<uint8_t>(4);
    if (types.empty())
        types.push_back(0);
    std::string text = provider.ConsumeRemainingBytesAsString();
    bool empty = (road & 1) != 0;
    if (road == 8) {
        std::string folder = fuzz::scratch() + "/folder";
        fuzz::writeScratch("folder/inside", "", 0);
        CustomInputFile in{PathName(folder.c_str())};
        readAll(in, types, empty);
        if (!in.fail() && !in.bad())
            fault("a folder read as a file without a failure", folder, "");
    } else if (road & 2) {
        std::string path = fuzz::writeScratch("custom.txt", text.data(), text.size());
        CustomInputFile in{PathName(path.c_str())};
        readAll(in, types, empty);
        if (road & 4) {
            in.clear();
            in.parser()->reset();
            readAll(in, types, empty);
        }
    } else {
        std::stringbuf source(text);
        CustomInput in(&source);
        readAll(in, types, empty);
        if (road & 4) {
            in.clear();
            in.parser()->reset();
            readAll(in, types, empty);
        }
    }
    return 0;
}
