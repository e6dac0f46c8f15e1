#pragma once

// A full disk, as far as this process can tell: while a FileSizeLimit is alive no file grows past the
// given size (RLIMIT_FSIZE). A write past it fails with EFBIG, part-way through as on a disk that
// fills up, and SIGXFSZ is ignored so the failure reaches the writer instead of ending the process.
// The limit holds for every file and thread of the process and for the programs it starts: hold it
// only while the write under test runs.

#include <csignal>
#include <cstdint>
#include <sys/resource.h>

namespace TestSupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        m_saved = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit limit = m_previous;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_active = m_saved && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (m_saved)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_saved = false;
    bool m_active = false;
};

} // namespace TestSupport
