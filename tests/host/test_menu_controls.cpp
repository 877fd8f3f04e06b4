// Key and pad-button capture through the menu, pad choice over virtual pads, swapping the
// players' pads and the reset to the default controls.
#include "menu_host_fake.h"

namespace {

using namespace menu_events;

// Drives the menu against the fake host and keeps a list of the virtual pads each test attached,
// so teardown can remove them.
class menu_controls : public menu_host {
protected:
    std::vector<SDL_JoystickID> attached;

    // The host's opened pads are closed before the virtual devices under them are detached, and
    // only then does the base fixture tear down.
    void TearDown() override {
        host.close_pads();
        for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
        menu_host::TearDown();
    }

    // A virtual pad with every button and axis; pads of the same name and product share a GUID.
    SDL_JoystickID attach_pad(const char* name, Uint16 product) {
        const SDL_JoystickID id = attach_virtual_pad(name, product);
        EXPECT_NE(id, 0u) << SDL_GetError();
        attached.push_back(id);
        return id;
    }

    // SDL's text form of a GUID is 32 hex digits plus the terminator, so 64 bytes is enough; this
    // is the same string a player's pad_choice stores.
    static std::string guid(SDL_JoystickID id) {
        char buf[64];
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), buf, sizeof buf);
        return buf;
    }

    // The Pad row of a player's page, stepped; returns its value afterwards.
    std::string step_pad(int player, int d) {
        step_player_pad(*ctx, player, d);
        return pad_choice_text(*ctx, player);
    }
};

TEST_F(menu_controls, key_capture_binds_clears_and_cancels) {
    go({"Controls", "Player 2", "Keyboard"});
    activate_row("Guard");
    ASSERT_TRUE(menu->capture);
    EXPECT_EQ(text_of("note"),
              "Press a key for Guard (player 2). Backspace clears it, Esc keeps it.");
    // Cleared here so the check after the capture shows that the capture itself marked the
    // settings changed.
    host.settings_dirty = false;
    send(key(SDL_SCANCODE_Z));
    EXPECT_FALSE(menu->capture);
    EXPECT_EQ(host.settings.players[1].keys[4], SDL_SCANCODE_Z);
    // Z was player 1's Guard (index 4); binding it for player 2 clears it there, so a key belongs
    // to one control at most.
    EXPECT_EQ(host.settings.players[0].keys[4], 0) << "player 1's Guard loses Z";
    EXPECT_EQ(shown_value("Guard"), "Z");
    EXPECT_EQ(text_of("note"), key_capture_help);
    EXPECT_TRUE(host.settings_dirty);
    // Escape keeps the key; Backspace clears it.
    activate_row("Kick");
    send(key(SDL_SCANCODE_ESCAPE));
    // Escape ends the capture without change: Kick keeps its M and the page stays the keyboard
    // page.
    EXPECT_EQ(host.settings.players[1].keys[6], SDL_SCANCODE_M);
    EXPECT_EQ(menu->pages.back().title, "Player 2 keyboard");
    activate_row("Kick");
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(host.settings.players[1].keys[6], 0);
    EXPECT_EQ(shown_value("Kick"), "-");
    // Hot keys of the host are taken like any other key; pad input waits on.
    activate_row("Start");
    // Pad input neither binds nor ends a key capture, so capture is still on after both events.
    send(pad_button(0));
    send(pad_axis(5, 32000));
    EXPECT_TRUE(menu->capture);
    send(key(SDL_SCANCODE_F5));
    EXPECT_EQ(host.settings.players[1].keys[11], SDL_SCANCODE_F5);
    EXPECT_EQ(shown_value("Start"), "F5");
}

TEST_F(menu_controls, keys_without_a_name_are_refused) {
    // Finds the first scancode from 1 whose name is empty; the loop stops as soon as nameless is
    // set, and the ASSERT fails the test if SDL names every key.
    int nameless = 0;
    for (int k = 1; k < SDL_SCANCODE_COUNT && !nameless; k++)
        if (!*SDL_GetScancodeName(SDL_Scancode(k))) nameless = k;
    ASSERT_NE(nameless, 0);
    go({"Controls", "Player 1", "Keyboard"});
    activate_row("Punch");
    host.settings_dirty = false;
    // A nameless key is ignored rather than bound: capture stays on, Punch keeps X and nothing is
    // marked changed.
    send(key(nameless));
    EXPECT_TRUE(menu->capture) << "still waiting for a key";
    EXPECT_EQ(host.settings.players[0].keys[5], SDL_SCANCODE_X);
    EXPECT_FALSE(host.settings_dirty);
    send(key(SDL_SCANCODE_P));
    EXPECT_EQ(host.settings.players[0].keys[5], SDL_SCANCODE_P);
}

TEST_F(menu_controls, pad_capture_binds_moves_and_refuses) {
    go({"Controls", "Player 1", "Pad buttons"});
    activate_row("Kick");
    EXPECT_EQ(text_of("note"), "Press a pad button for Kick (player 1). View or Esc keeps it.");
    // Player 1's pad bindings before the capture, one per control in order; -1 is unbound, 100 and
    // 101 are LT and RT as button_names shows.
    const int before1[control_count] = {-1, -1, -1, -1, 2, 0, 1, 3, 10, 9, 101, 6};
    // Keys, other axes, a half-pulled trigger, Guide and unlisted buttons wait on.
    for (const SDL_Event& e :
         {key(SDL_SCANCODE_A), key(SDL_SCANCODE_BACKSPACE), pad_axis(0, 32000), pad_axis(5, 16000),
          pad_axis(4, -32000), pad_button(5), pad_button(15), pad_button(20)}) {
        send(e);
        EXPECT_TRUE(menu->capture);
    }
    // None of the events above changed any of player 1's pad bindings.
    EXPECT_TRUE(std::equal(before1, before1 + control_count, host.settings.players[0].pad));
    // A, on Punch, moves to Kick.
    send(pad_button(0));
    EXPECT_FALSE(menu->capture);
    EXPECT_EQ(host.settings.players[0].pad[6], 0);
    EXPECT_EQ(host.settings.players[0].pad[5], -1);
    EXPECT_EQ(shown_value("Kick"), "A");
    EXPECT_EQ(shown_value("Punch"), "-");
    // The move is within one player: player 2's Punch still holds A.
    EXPECT_EQ(host.settings.players[1].pad[5], 0) << "the other player's buttons stay";
    // View keeps the old button; triggers beyond 16000 bind.
    activate_row("Start");
    // Button 4 is View, which ends the capture and keeps Start at 6.
    send(pad_button(4));
    EXPECT_FALSE(menu->capture);
    EXPECT_EQ(host.settings.players[0].pad[11], 6);
    activate_row("Guard");
    // 16001 is one past the 16000 that waited above, so axis 5 binds as RT (101) and All three
    // (index 10) loses it.
    send(pad_axis(5, 16001));
    EXPECT_EQ(host.settings.players[0].pad[4], 101);
    EXPECT_EQ(host.settings.players[0].pad[10], -1) << "All three had RT";
    EXPECT_EQ(shown_value("Guard"), "RT");
    activate_row("All three");
    send(pad_axis(4, 30000));
    EXPECT_EQ(shown_value("All three"), "LT");
    activate_row("Punch");
    send(pad_button(13));
    EXPECT_EQ(shown_value("Punch"), "D-pad left");
}

TEST(menu_pad_text, button_names) {
    struct {
        int value;
        const char* text;
    } cases[] = {{-1, "-"},
                 {0, "A"},
                 {1, "B"},
                 {2, "X"},
                 {3, "Y"},
                 {4, "View"},
                 {6, "Start"},
                 {7, "Left stick press"},
                 {8, "Right stick press"},
                 {9, "LB"},
                 {10, "RB"},
                 {11, "D-pad up"},
                 {12, "D-pad down"},
                 {13, "D-pad left"},
                 {14, "D-pad right"},
                 {100, "LT"},
                 {101, "RT"},
                 {-7, "?"},
                 {1000, "?"}};
    // Values outside the named set, negative or large, give "?".
    for (const auto& c : cases) EXPECT_EQ(pad_button_text(c.value), c.text) << c.value;
    // Button 5 has no fixed label in the table; only a non-empty name is required.
    EXPECT_FALSE(pad_button_text(5).empty());
}

TEST_F(menu_controls, pad_choice_without_pads_cycles_any_and_none) {
    // With no pads the choice toggles between auto and none, so from auto either direction gives
    // None, then auto, then None.
    for (int d : {+1, -1}) {
        host.settings.players[0].pad_choice = "auto";
        for (const char* want : {"None", "Any pad (none connected)", "None"})
            EXPECT_EQ(step_pad(0, d), want) << d;
    }
    EXPECT_TRUE(host.settings_dirty);
}

TEST_F(menu_controls, pad_choice_over_two_pads) {
    const SDL_JoystickID a = attach_pad("Pad A", 1), b = attach_pad("Pad B", 2);
    ASSERT_NE(guid(a), guid(b));
    host.assign_pads();
    EXPECT_EQ(pad_choice_text(*ctx, 0), "Any pad: Pad A");
    EXPECT_EQ(pad_choice_text(*ctx, 1), "Any pad: Pad B");
    // Right from auto: each pad as SDL lists them, then none, then auto again.
    host.settings.players[1].pad_choice = "none";
    host.assign_pads();
    std::vector<std::string> got;
    for (int i = 0; i < 4; i++) {
        step_pad(0, +1);
        got.push_back(host.settings.players[0].pad_choice);
    }
    // Right from auto walks each pad's GUID in SDL's order, then none, then wraps to auto: four
    // steps, four entries.
    EXPECT_EQ(got, (std::vector<std::string>{guid(a), guid(b), "none", "auto"}));
    EXPECT_EQ(step_pad(0, -1), "None");
    // A chosen pad shows its name, and two players never name the same pad.
    host.settings.players[1].pad_choice = guid(b);
    host.assign_pads();
    host.settings.players[0].pad_choice = guid(a);
    EXPECT_EQ(step_pad(0, +1), "Pad B");
    EXPECT_EQ(host.settings.players[1].pad_choice, "auto");
    EXPECT_EQ(pad_choice_text(*ctx, 1), "Any pad: Pad A") << "player 2 gets the other free pad";
    // A remembered pad that is not connected: right gives the first pad, left gives none.
    host.settings.players[1].pad_choice = "none";
    for (int d : {+1, -1}) {
        // A GUID no attached pad has: the player keeps the choice but Pad A is used meanwhile.
        host.settings.players[0].pad_choice = "0300000000000000000000000000dead";
        host.assign_pads();
        EXPECT_EQ(pad_choice_text(*ctx, 0), "Pad A") << "a free pad stands in";
        step_player_pad(*ctx, 0, d);
        EXPECT_EQ(host.settings.players[0].pad_choice, d > 0 ? guid(a) : "none");
    }
    host.settings.players[0].pad_choice = "0300000000000000000000000000dead";
    host.settings.players[1].pad_choice = "none";
    // With the pads closed the remembered choice shows as not connected, and none stays None.
    host.close_pads();
    EXPECT_EQ(pad_choice_text(*ctx, 0), "Chosen pad (not connected)");
    EXPECT_EQ(pad_choice_text(*ctx, 1), "None");
}

TEST_F(menu_controls, pads_with_the_same_guid_are_listed_twice) {
    // Same name and product give one GUID, so both list entries store the same string.
    const SDL_JoystickID a = attach_pad("Twin", 7), b = attach_pad("Twin", 7);
    ASSERT_EQ(guid(a), guid(b));
    host.settings.players[0].pad_choice = guid(a);
    step_player_pad(*ctx, 0, +1);
    EXPECT_EQ(host.settings.players[0].pad_choice, guid(a)) << "the second copy is the same choice";
    step_player_pad(*ctx, 0, -1);
    EXPECT_EQ(host.settings.players[0].pad_choice, "auto") << "only a step left leaves it";
}

TEST_F(menu_controls, swap_takes_the_pads_in_use) {
    const SDL_JoystickID a = attach_pad("Pad A", 1);
    host.settings.players[1].pad_choice = "none";
    host.assign_pads();
    go({"Controls"});
    EXPECT_EQ(shown_value("Player 1"), "Any pad: Pad A");
    host.settings_dirty = false;
    // Cleared so that the check below sees only what the swap itself asked of the host.
    host.calls.clear();
    activate_row("Swap pads");
    // The swap stores the GUID of the pad player 1 was actually using, not its "auto", so player 2
    // keeps that exact pad.
    EXPECT_EQ(host.settings.players[0].pad_choice, "none");
    EXPECT_EQ(host.settings.players[1].pad_choice, guid(a));
    EXPECT_EQ(shown_value("Player 1"), "None");
    EXPECT_EQ(shown_value("Player 2"), "Pad A");
    EXPECT_TRUE(host.settings_dirty);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"assign_pads"}));
}

TEST_F(menu_controls, reset_restores_one_player_and_frees_its_keys) {
    // Player 1 holds a key from player 2's defaults; resetting player 2 must take it back from
    // player 1.
    host.settings.players[0].keys[4] = SDL_SCANCODE_K; // player 2's default Down
    host.settings.players[0].keys[5] = SDL_SCANCODE_Q;
    host.settings.players[0].pad[5] = 9;
    host.settings.players[0].pad_choice = "none";
    for (int& k : host.settings.players[1].keys) k = 0;
    host.settings.players[1].pad[4] = 14;
    host.settings.players[1].pad_choice = "none";
    go({"Controls", "Player 2"});
    host.calls.clear();
    activate_row("Reset to defaults");
    // A default-constructed host_settings gives the reference controls to compare against.
    const host_settings defaults;
    const player_controls& p2 = host.settings.players[1];
    EXPECT_TRUE(std::equal(p2.keys, p2.keys + control_count, defaults.players[1].keys));
    EXPECT_TRUE(std::equal(p2.pad, p2.pad + control_count, defaults.players[1].pad));
    EXPECT_EQ(p2.pad_choice, "auto");
    EXPECT_EQ(host.settings.players[0].keys[4], 0) << "player 1 loses K";
    // Player 1's other key, its pad binding and its pad choice are untouched; the reset frees only
    // keys in player 2's defaults.
    EXPECT_EQ(host.settings.players[0].keys[5], SDL_SCANCODE_Q);
    EXPECT_EQ(host.settings.players[0].pad[5], 9);
    EXPECT_EQ(host.settings.players[0].pad_choice, "none");
    EXPECT_TRUE(host.settings_dirty);
    // The reset asks the host to assign the pads again, once.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"assign_pads"}));
}

} // namespace
