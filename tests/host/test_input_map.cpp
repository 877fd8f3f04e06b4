// Keyboard and pads to the board's input bytes, the coin and Start pulses of both play
// styles, the View combinations, and the pad assignment over virtual pads.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/input_map.h"

namespace {

// A keyboard state with chosen keys down.
struct keyboard {
    // One flag per SDL scancode, all up by default; state() passes compose_inputs the array with
    // its length.
    std::array<bool, SDL_SCANCODE_COUNT> keys{};
    key_state state() const { return {keys.data(), int(keys.size())}; }
    void set(int scancode, bool down) { keys[size_t(scancode)] = down; }
};

// Composes frames with the given settings and remembers the run's state like the host.
struct composer {
    // State that carries from frame to frame as in the host: combos and edges keep the View and
    // pulse progress, and bytes keep the last composed input bytes. bytes start at 0xff because
    // the bits are active low, so nothing is pressed.
    host_settings settings;
    bool pc = true;
    pad_combo_state combos[2];
    input_edges edges;
    SDL_Gamepad* pads[2] = {nullptr, nullptr};
    uint8_t bytes[3] = {0xff, 0xff, 0xff};

    int frame(const keyboard& k) {
        return compose_inputs(k.state(), pads, settings, pc, combos, edges, bytes);
    }
    // The pressed bits (active high) of a byte.
    int pressed(int i) const { return uint8_t(~bytes[i]); }
};

// The frames (counted from 0) on which the mask was set in byte 0 over a run of frames
// where the key is held on frame 0 only, or for the whole run.
std::vector<int> frames_with(composer& c, keyboard& k, int scancode, uint8_t mask, bool hold,
                             int frames = 24) {
    // Frame 0 always has the key down; later frames have it down only when hold is true. The
    // default of 24 frames reaches past the last Start frame, 17, that the tests expect.
    std::vector<int> out;
    for (int f = 0; f < frames; ++f) {
        k.set(scancode, f == 0 || hold);
        c.frame(k);
        if (c.pressed(0) & mask) out.push_back(f);
    }
    return out;
}

// Inclusive at both ends: range(0, 5) is the six frames 0..5.
std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

} // namespace

TEST(InputMap, KeysSetTheirBitsActiveLow) {
    struct key_case {
        int scancode;
        int byte;
        int mask;
    };
    const key_case cases[] = {
        {SDL_SCANCODE_5, 0, 0x01},    {SDL_SCANCODE_6, 0, 0x02},     {SDL_SCANCODE_F2, 0, 0x04},
        {SDL_SCANCODE_9, 0, 0x08},    {SDL_SCANCODE_UP, 1, 0x20},    {SDL_SCANCODE_DOWN, 1, 0x10},
        {SDL_SCANCODE_LEFT, 1, 0x80}, {SDL_SCANCODE_RIGHT, 1, 0x40}, {SDL_SCANCODE_Z, 1, 0x01},
        {SDL_SCANCODE_X, 1, 0x02},    {SDL_SCANCODE_C, 1, 0x04},     {SDL_SCANCODE_I, 2, 0x20},
        {SDL_SCANCODE_K, 2, 0x10},    {SDL_SCANCODE_J, 2, 0x80},     {SDL_SCANCODE_L, 2, 0x40},
        {SDL_SCANCODE_B, 2, 0x01},    {SDL_SCANCODE_N, 2, 0x02},     {SDL_SCANCODE_M, 2, 0x04},
    };
    // Each key is pressed alone on a fresh composer: it must set exactly its mask in its byte,
    // leave the other two bytes clear, and request no action.
    for (const key_case& kc : cases) {
        SCOPED_TRACE(kc.scancode);
        composer c;
        keyboard k;
        k.set(kc.scancode, true);
        EXPECT_EQ(c.frame(k), action_none);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.pressed(i), i == kc.byte ? kc.mask : 0) << "byte " << i;
    }
}

TEST(InputMap, PairKeysAndUnboundControls) {
    composer c;
    keyboard k;
    // Bind player 2's guard + kick to Q and unbind player 1's punch.
    c.settings.players[1].keys[9] = SDL_SCANCODE_Q;
    c.settings.players[0].keys[5] = 0;
    k.set(SDL_SCANCODE_Q, true);
    k.set(SDL_SCANCODE_X, true);
    c.frame(k);
    EXPECT_EQ(c.pressed(2), 0x05);
    EXPECT_EQ(c.pressed(1), 0);
    // Scancode 0 is never "down", even if the keyboard state says so.
    k.set(0, true);
    c.frame(k);
    EXPECT_EQ(c.pressed(1), 0);
}

TEST(InputMap, StartAndCoinPulsesInBothPlayStyles) {
    struct pulse_case {
        bool pc;
        int player;
        bool hold;
        std::vector<int> coin, start;
    };
    // With pc true, key 1 or 2 gives only a six-frame Start pulse from frame 0 and no coin. With
    // pc false, it gives a coin on frames 0..5 and then Start on 12..17. The player shifts both
    // masks: coin 0x01/0x02, Start 0x10/0x20.
    const pulse_case cases[] = {
        {true, 0, false, {}, range(0, 5)},
        {true, 1, true, {}, range(0, 5)}, // holding does not repeat
        {false, 0, false, range(0, 5), range(12, 17)},
        {false, 1, true, range(0, 5), range(12, 17)},
    };
    for (const pulse_case& pc : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pc " << pc.pc << " player " << pc.player << " hold " << pc.hold);
        composer c;
        c.pc = pc.pc;
        keyboard k;
        const int key = pc.player == 0 ? SDL_SCANCODE_1 : SDL_SCANCODE_2;
        const uint8_t coin = uint8_t(0x01 << pc.player), start = uint8_t(0x10 << pc.player);
        // Copied before c is used, so the Start run begins from the same fresh state as the coin
        // run.
        composer c2 = c;
        keyboard k2;
        EXPECT_EQ(frames_with(c, k, key, coin, pc.hold), pc.coin);
        EXPECT_EQ(frames_with(c2, k2, key, start, pc.hold), pc.start);
    }
}

TEST(InputMap, StartKeyAgainAfterReleaseRestartsThePulse) {
    composer c;
    keyboard k;
    std::vector<int> lit;
    // Pressed on frame 0, released on 1, pressed again on frame 3.
    for (int f = 0; f < 12; ++f) {
        // The second press at frame 3 comes while the first pulse is still lit. The pulse then
        // runs six frames from frame 3, to frame 8, with no gap.
        k.set(SDL_SCANCODE_1, f == 0 || f == 3);
        c.frame(k);
        if (c.pressed(0) & 0x10) lit.push_back(f);
    }
    EXPECT_EQ(lit, range(0, 8));
}

// Pads: virtual gamepads with every button and axis.
class InputMapPads : public testing::Test {
protected:
    // Virtual pads need the gamepad subsystem, so it is started once for the suite and quit after
    // it.
    static void SetUpTestSuite() { ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    std::vector<SDL_JoystickID> attached;
    std::vector<SDL_Gamepad*> opened;

    void TearDown() override {
        // Gamepads are closed before their virtual joysticks are detached.
        for (SDL_Gamepad* g : opened) SDL_CloseGamepad(g);
        for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
    }

    // A fixed vendor and the given product make each pad's GUID differ; AssignPadsByChoice asserts
    // this. name stays alive until the attach call has read desc.name.
    SDL_JoystickID attach(uint16_t product) {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.vendor_id = 0x1234;
        desc.product_id = product;
        const std::string name = "gralbex test pad " + std::to_string(product);
        desc.name = name.c_str();
        SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id, 0u) << SDL_GetError();
        attached.push_back(id);
        return id;
    }
    SDL_Gamepad* open(SDL_JoystickID id) {
        SDL_Gamepad* g = SDL_OpenGamepad(id);
        EXPECT_NE(g, nullptr) << SDL_GetError();
        opened.push_back(g);
        // Triggers are zeroed on open. By the mapping axis() uses, a raw 0 would read about 16384,
        // above the 16000 trigger threshold tested below.
        axis(g, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
        axis(g, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
        return g;
    }
    static void button(SDL_Gamepad* g, SDL_GamepadButton b, bool down) {
        SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(g), b, down);
        SDL_UpdateGamepads();
    }
    // Sets the gamepad's axis value; a virtual pad's triggers span the joystick range, which
    // SDL maps onto 0..32767.
    static void axis(SDL_Gamepad* g, SDL_GamepadAxis a, int value) {
        const bool trigger =
            a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        // The guess inverts the trigger mapping: 16001 gives raw -234. Since rounding may miss,
        // the loop tries raw values within 4 of the guess until the read-back value is exact, and
        // fails the test otherwise.
        const int guess = trigger ? 2 * value - 32768 : value;
        for (int raw = std::max(-32768, guess - 4); raw <= std::min(32767, guess + 4); ++raw) {
            SDL_SetJoystickVirtualAxis(SDL_GetGamepadJoystick(g), a, Sint16(raw));
            SDL_UpdateGamepads();
            if (SDL_GetGamepadAxis(g, a) == value) return;
        }
        FAIL() << "axis " << a << " cannot be set to " << value;
    }
    static std::string guid_of(SDL_JoystickID id) {
        // 64 chars hold SDL's GUID text and its terminator.
        char text[64];
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), text, sizeof text);
        return text;
    }
};

TEST_F(InputMapPads, SticksDpadButtonsAndTriggersWithTheirThresholds) {
    composer c;
    // The pad sits in slot 1, so everything lands in byte 2 and byte 1 must stay clear.
    SDL_Gamepad* g = open(attach(1));
    c.pads[1] = g;
    keyboard k;
    struct axis_case {
        SDL_GamepadAxis axis;
        int value;
        int byte2;
    };
    // A stick presses only past 12000 either way (12000 does not, 12001 does) and the trigger only
    // past 16000. Each axis goes back to 0 after its case so the next one starts from rest.
    const axis_case axes[] = {
        {SDL_GAMEPAD_AXIS_LEFTY, -12000, 0},
        {SDL_GAMEPAD_AXIS_LEFTY, -12001, 0x20},
        {SDL_GAMEPAD_AXIS_LEFTY, 12001, 0x10},
        {SDL_GAMEPAD_AXIS_LEFTX, -12001, 0x80},
        {SDL_GAMEPAD_AXIS_LEFTX, 12000, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 12001, 0x40},
        // right trigger = all three by default; 16000 is not pressed
        {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16000, 0},
        {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16001, 0x07},
    };
    for (const axis_case& a : axes) {
        SCOPED_TRACE(testing::Message() << "axis " << a.axis << " = " << a.value);
        axis(g, a.axis, a.value);
        c.frame(k);
        EXPECT_EQ(c.pressed(2), a.byte2);
        EXPECT_EQ(c.pressed(1), 0);
        axis(g, a.axis, 0);
    }
    struct button_case {
        SDL_GamepadButton b;
        int byte2;
    };
    // North gives 0x03 (West + South bits), the shoulders 0x06 and 0x05, and Guide nothing.
    const button_case buttons[] = {
        {SDL_GAMEPAD_BUTTON_DPAD_UP, 0x20},
        {SDL_GAMEPAD_BUTTON_DPAD_LEFT, 0x80},
        {SDL_GAMEPAD_BUTTON_WEST, 0x01},
        {SDL_GAMEPAD_BUTTON_SOUTH, 0x02},
        {SDL_GAMEPAD_BUTTON_EAST, 0x04},
        {SDL_GAMEPAD_BUTTON_NORTH, 0x03},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0x06},
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0x05},
        {SDL_GAMEPAD_BUTTON_GUIDE, 0},
    };
    for (const button_case& b : buttons) {
        SCOPED_TRACE(testing::Message() << "button " << b.b);
        button(g, b.b, true);
        c.frame(k);
        EXPECT_EQ(c.pressed(2), b.byte2);
        button(g, b.b, false);
    }
}

TEST_F(InputMapPads, ViewCombinationsAndViewAlone) {
    struct combo_case {
        bool pc;
        SDL_GamepadButton with; // INVALID: View alone
        int action;
        bool coin;
    };
    // View with Start opens the menu in both styles; with the left shoulder it requests scale and
    // with the right shoulder shape. View alone opens the menu when pc is true; otherwise it gives
    // a coin. Start is never set in any case.
    const combo_case cases[] = {
        {true, SDL_GAMEPAD_BUTTON_START, action_menu, false},
        {false, SDL_GAMEPAD_BUTTON_START, action_menu, false},
        {true, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, action_scale, false},
        {false, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, action_shape, false},
        {true, SDL_GAMEPAD_BUTTON_INVALID, action_menu, false},
        {false, SDL_GAMEPAD_BUTTON_INVALID, action_none, true},
    };
    SDL_Gamepad* g = open(attach(2));
    for (const combo_case& cc : cases) {
        SCOPED_TRACE(testing::Message() << "pc " << cc.pc << " with " << cc.with);
        composer c;
        c.pc = cc.pc;
        c.pads[0] = g;
        keyboard k;
        int seen = action_none;
        bool coin = false, start = false;
        auto step = [&] {
            const int a = c.frame(k);
            if (a != action_none) seen = a;
            coin = coin || (c.pressed(0) & 0x01);
            start = start || (c.pressed(0) & 0x10);
        };
        // View pressed first, then the partner button. A second step while both are held must not
        // request the action again.
        button(g, SDL_GAMEPAD_BUTTON_BACK, true);
        step();
        if (cc.with != SDL_GAMEPAD_BUTTON_INVALID) {
            button(g, cc.with, true);
            step();
            EXPECT_EQ(c.pressed(1), 0); // nothing but the combination while View is held
            step();                     // held: no second request
        }
        EXPECT_EQ(seen, cc.with == SDL_GAMEPAD_BUTTON_INVALID ? action_none : cc.action);
        seen = action_none;
        button(g, SDL_GAMEPAD_BUTTON_BACK, false);
        if (cc.with != SDL_GAMEPAD_BUTTON_INVALID) button(g, cc.with, false);
        // Two frames after release: View alone acts on its release, while after a combination
        // nothing more may come.
        step();
        step();
        // Releasing View after a combination does nothing more; View alone acts on release.
        EXPECT_EQ(seen, cc.with == SDL_GAMEPAD_BUTTON_INVALID ? cc.action : action_none);
        EXPECT_EQ(coin, cc.coin);
        EXPECT_FALSE(start);
    }
}

TEST_F(InputMapPads, MappedStartAndTheStateAfterTheMenu) {
    SDL_Gamepad* g = open(attach(3));
    composer c;
    c.pads[0] = g;
    keyboard k;
    // Start mapped to the left trigger.
    c.settings.players[0].pad[11] = pad_left_trigger;
    axis(g, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 30000);
    c.frame(k);
    EXPECT_EQ(c.pressed(0), 0x10);
    axis(g, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
    for (int i = 0; i < 6; ++i) c.frame(k);
    EXPECT_EQ(c.pressed(0), 0);

    // After the menu closes, a View and Start still held neither open it nor start.
    button(g, SDL_GAMEPAD_BUTTON_BACK, true);
    axis(g, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 30000);
    button(g, SDL_GAMEPAD_BUTTON_START, true);
    // Called while View, Start and the trigger are all held. Neither that frame nor the release of
    // View may request anything, and the held Start mapping must not set 0x10.
    c.combos[0].after_menu();
    EXPECT_EQ(c.frame(k), action_none);
    button(g, SDL_GAMEPAD_BUTTON_BACK, false);
    EXPECT_EQ(c.frame(k), action_none);
    EXPECT_EQ(c.pressed(0), 0);
}

TEST_F(InputMapPads, AssignPadsByChoice) {
    const SDL_JoystickID first = attach(10);
    const SDL_JoystickID second = attach(11);
    ASSERT_NE(guid_of(first), guid_of(second));
    struct assign_case {
        std::string p1, p2;
        SDL_JoystickID want1, want2; // 0: none
    };
    // "auto" takes a free pad in attach order, a GUID claims its own pad before any "auto" player
    // picks, "none" gets nothing, and a GUID with no attached pad falls back to a free one.
    const assign_case cases[] = {
        {"auto", "auto", first, second},
        {"auto", guid_of(first), second, first}, // a GUID wins its own pad
        {guid_of(second), "auto", second, first},
        {"none", "auto", 0, first},
        {"0300000000000000000000000000ffff", "none", first, 0}, // absent pad: any free one
    };
    for (const assign_case& ac : cases) {
        SCOPED_TRACE(ac.p1 + " / " + ac.p2);
        host_settings s;
        s.players[0].pad_choice = ac.p1;
        s.players[1].pad_choice = ac.p2;
        SDL_Gamepad* pads[2] = {nullptr, nullptr};
        assign_pads(s, pads);
        const SDL_JoystickID want[2] = {ac.want1, ac.want2};
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(pads[p] ? SDL_GetGamepadID(pads[p]) : 0, want[p]) << "player " << p + 1;
        // Both set to "none" close the pads, so each case starts with none open.
        s.players[0].pad_choice = s.players[1].pad_choice = "none";
        assign_pads(s, pads); // closes both
        EXPECT_EQ(pads[0], nullptr);
        EXPECT_EQ(pads[1], nullptr);
    }
    // One pad, both players "auto": player 1 gets it.
    SDL_DetachVirtualJoystick(second);
    // Popped so TearDown does not detach this joystick a second time.
    attached.pop_back();
    host_settings s;
    SDL_Gamepad* pads[2] = {nullptr, nullptr};
    assign_pads(s, pads);
    EXPECT_NE(pads[0], nullptr);
    EXPECT_EQ(pads[1], nullptr);
    // Called again while a pad is already held. The final "none" closes it, since these pads are
    // not in opened and TearDown would not close them.
    assign_pads(host_settings{}, pads);
    s.players[0].pad_choice = s.players[1].pad_choice = "none";
    assign_pads(s, pads);
}
