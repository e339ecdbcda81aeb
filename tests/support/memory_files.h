// In-memory stand-ins for the DOS file services, for fuzzing, benchmarks and files too large
// for a test's disk: named files held in memory, files whose bytes are generated on demand,
// and sinks that see every write without keeping it.
//
// While a MemoryFiles object lives, Dos serves only its files. One at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/dos_services.h"

class MemoryFiles {
public:
    using Generator =
        std::function<void(std::uint64_t offset, std::uint8_t* out, std::size_t count)>;
    using Sink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    MemoryFiles();
    ~MemoryFiles();
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    void Add(const std::string& name, std::vector<std::uint8_t> content);
    void AddGenerated(const std::string& name, std::uint64_t size, Generator generator);
    // Files created under this name pass their writes to sink and keep nothing.
    void AddSink(const std::string& name, Sink sink);

    bool Has(const std::string& name) const;
    const std::vector<std::uint8_t>& Content(const std::string& name) const;

    struct File;

private:
    std::map<std::string, std::shared_ptr<File>> Files;
    DosServices Saved;
};
