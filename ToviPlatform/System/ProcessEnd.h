#pragma once
// The end of a program that has shut down in order: its stores written,
// its windows and its own threads gone. What is left then is the
// libraries' static objects, whose teardown at exit would have to wait for
// threads that live as long as the process, or race with them (the text
// recogniser may be starting an engine ahead of a reading, which takes up
// to a second). The process ends without that teardown.
namespace ToviPlatform {

// Flushes the standard streams, runs LeakSanitizer's check in a build that
// has it (as the ordinary exit would), then ends the process with `status`
// at once. Under ThreadSanitizer, whose report comes from the ordinary
// exit, it returns `status` for main to return.
[[nodiscard]] int endProcess(int status);

}  // namespace ToviPlatform
