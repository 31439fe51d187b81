// libFuzzer target: the bytes another program sends down an AT-SPI lane,
// split into messages by their stated lengths. Whatever comes, the split
// takes only whole messages GIO reads, leaves the rest, and says when the
// bytes are no message stream; nothing crashes and no length is trusted
// past what the bytes hold.
#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviPlatform/Linux/AtspiLane.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ToviPlatform::Linux::Atspi::takeMessages;
    // The bytes in two reads, as a socket may give them.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    std::string bytes(reinterpret_cast<const char*>(data), cut);
    std::size_t taken = 0;
    const auto take = [&](GDBusMessage* message) {
        if (!G_IS_DBUS_MESSAGE(message)) std::abort();
        ++taken;
    };
    if (!takeMessages(bytes, take)) return 0;
    if (bytes.size() > cut) std::abort();
    bytes.append(reinterpret_cast<const char*>(data) + cut, size - cut);
    const std::size_t before = bytes.size();
    if (takeMessages(bytes, take) && bytes.size() > before) std::abort();
    return 0;
}
