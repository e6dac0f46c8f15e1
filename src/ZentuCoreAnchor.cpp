// Keeps the core library non-empty before its first feature folder lands; it exports nothing.
namespace {
[[maybe_unused]] constexpr int kCoreAnchor = 0;
}
