#pragma once

#include <QString>

#include <mutex>
#include <optional>

// The network path this computer uses, as the system's network information reports it: which
// interface a stream capture goes through, and whether the connection is metered. One shared
// instance, made on first use on the main thread; its readings may be taken from any thread.
// Without a network information backend the path counts as usable, with nothing known about it.
class LinkPathWatch {
public:
    // One reported path.
    struct Path {
        bool satisfied = true;
        bool ethernet = false;
        bool wifi = false;
        bool cellular = false;
        bool constrained = false; // the system rations data (no Linux backend reports this)
        bool expensive = false;   // metered
    };

    static LinkPathWatch& shared();

    // "ethernet", "wi-fi", "cellular" or nothing.
    std::optional<QString> interfaceLabel() const;
    // A line for the capture's log about a constrained or metered connection, or nothing.
    std::optional<QString> warningForCapture() const;

    // The readings for a given path (nothing before the first report).
    static std::optional<QString> interfaceLabel(const std::optional<Path>& path);
    static std::optional<QString> warningForCapture(const std::optional<Path>& path);

    // Replaces the path (the system's reports, and tests).
    void update(const std::optional<Path>& path);

private:
    LinkPathWatch();
    std::optional<Path> snapshot() const;

    mutable std::mutex m_lock;
    std::optional<Path> m_path;
};
