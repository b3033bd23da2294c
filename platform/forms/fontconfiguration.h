#pragma once

#include <thread>

namespace platform {

// Reads the system's font configuration on a thread of its own while the program starts, so that the
// first text a window measures or draws finds it read instead of reading it then. Made first thing in
// main(); wait() before the first window is made.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    void wait();

private:
    std::thread m_reader;
};

} // namespace platform
