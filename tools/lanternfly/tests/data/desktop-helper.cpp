// What the tests of this machine's desktop need beside the agent:
//
//   lanternfly-desktop-helper read PNG      the lines of text in a picture (the
//                                           tests read what a terminal shows)
//   lanternfly-desktop-helper person        a person of the test's own: a second
//                                           master pointer and keyboard, made at
//                                           once, whose mouse moves by DX, DY when
//                                           told "move DX DY" on standard input
//                                           ("moved" answers), removed at the end
//                                           of input or on SIGTERM, SIGINT, SIGHUP
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/Vision/TextRecognition.h"

namespace {

int readText(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "lanternfly-desktop-helper: cannot read " << path << "\n";
        return 1;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const auto decoded = ToviPlatform::Png::decode(bytes.str());
    const auto* picture = std::get_if<ToviPlatform::Picture>(&decoded);
    if (!picture) {
        std::cerr << "lanternfly-desktop-helper: " << path << " is no picture\n";
        return 1;
    }
    for (const auto& line : ToviPlatform::Vision::recognizeText(*picture, {}))
        std::cout << line.candidates.front().string << "\n";
    return 0;
}

// A second master pointer and keyboard, named so, this client's own pointer.
class Person {
public:
    Person() : c_(xcb_connect(nullptr, nullptr)) {}
    ~Person() {
        remove();
        xcb_disconnect(c_);
    }
    // The pair taken off the display (its devices left floating), once.
    void remove() {
        if (master_) {
            xcb_input_remove_master_t remove{};
            remove.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_REMOVE_MASTER;
            remove.len = sizeof remove / 4;
            remove.deviceid = master_;
            remove.return_mode = XCB_INPUT_CHANGE_MODE_FLOAT;
            xcb_input_xi_change_hierarchy(c_, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&remove));
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            master_ = 0;
        }
    }
    bool make() {
        if (xcb_connection_has_error(c_)) return false;
        const std::string name = "lanternfly-test-person";
        std::vector<std::uint8_t> change(sizeof(xcb_input_add_master_t) + ((name.size() + 3) & ~3u));
        auto* add = reinterpret_cast<xcb_input_add_master_t*>(change.data());
        add->type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
        add->len = static_cast<std::uint16_t>(change.size() / 4);
        add->name_len = static_cast<std::uint16_t>(name.size());
        add->send_core = 1;
        add->enable = 1;
        std::memcpy(change.data() + sizeof(xcb_input_add_master_t), name.data(), name.size());
        xcb_input_xi_change_hierarchy(c_, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(change.data()));
        auto* devices =
            xcb_input_xi_query_device_reply(c_, xcb_input_xi_query_device(c_, XCB_INPUT_DEVICE_ALL), nullptr);
        if (!devices) return false;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            const std::string device(xcb_input_xi_device_info_name(it.data), it.data->name_len);
            if (device == name + " pointer") master_ = it.data->deviceid;
        }
        std::free(devices);
        if (!master_) return false;
        xcb_input_xi_set_client_pointer(c_, XCB_WINDOW_NONE, master_);
        return xcb_flush(c_) > 0;
    }
    // Through the person's own XTest pointer, by a step as a mouse moves
    // (a relative motion: the server makes raw events of it, as of a mouse's).
    void move(int dx, int dy) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, static_cast<std::int16_t>(dx),
                            static_cast<std::int16_t>(dy), 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
    std::uint16_t master_ = 0;
};

int person() {
    // Ended by a signal, the pair goes too: a display's next user never
    // finds a second keyboard and pointer left behind.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    Person someone;
    if (!someone.make()) {
        std::cerr << "lanternfly-desktop-helper: no master device pair could be made on DISPLAY\n";
        return 1;
    }
    std::thread([&someone, ending] {
        int signal = 0;
        sigwait(&ending, &signal);
        someone.remove();
        std::_Exit(0);
    }).detach();
    std::cout << "ready" << std::endl;
    std::string word;
    int dx = 0, dy = 0;
    while (std::cin >> word) {
        if (word != "move" || !(std::cin >> dx >> dy)) return 2;
        someone.move(dx, dy);
        std::cout << "moved" << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "read") return readText(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "person") return person();
    std::cerr << "usage: lanternfly-desktop-helper read PNG | person\n";
    return 2;
}
