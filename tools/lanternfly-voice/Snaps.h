#pragma once
// `lanternfly-voice snaps [seconds]`: a "snap heard" line for each finger
// snap the sound-trigger listener hears on the default microphone.
namespace LanternflyVoice {

void snaps(double seconds);

}  // namespace LanternflyVoice
