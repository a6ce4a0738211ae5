/*
 * Builds the table of keyboard help, one row for each group of keys with the place where they
 * work, and hands it out by reference. It is text only: no key is handled here, so a change in key
 * handling has to be repeated in these rows by hand, times such as "1.5 s" and "10 seconds"
 * included.
 */
#include "key_help.h"

using namespace Qt::StringLiterals;

namespace kelora {

// The reference stays valid until static objects are destroyed at exit, so a caller need not copy
// the list.
const QList<KeyHelp>& keyHelp() {
    // Built on the first call and shared by later ones. Nothing sorts the rows, so a new one
    // belongs beside the others of its place.
    static const QList<KeyHelp> keys{
        {u"Guide"_s, u"\u2191 \u2193"_s, u"Move through the channels; a preview follows after a moment"_s},
        {u"Guide"_s, u"Page Up, Page Down"_s, u"A screenful of channels up or down"_s},
        {u"Guide"_s, u"Home, End"_s, u"First or last channel"_s},
        {u"Guide"_s, u"\u2190 \u2192"_s, u"Through the channel's programmes"_s},
        {u"Guide"_s, u"Enter"_s,
         u"Preview the channel; again: full screen; on a past programme kept by the provider: play it again"_s},
        {u"Guide"_s, u"Menu key, or hold OK"_s, u"Channel menu"_s},
        {u"Guide"_s, u"Ctrl+Page Up, Ctrl+Page Down, Ctrl+Home"_s, u"Day before, day after, now"_s},
        {u"Playing"_s, u"0\u20139"_s, u"Channel by number (taken after 1.5 s, or with Enter)"_s},
        {u"Playing"_s, u"0 alone"_s, u"The channel played before"_s},
        {u"Playing"_s, u"Channel +/\u2212, Media next/previous"_s,
         u"Next or previous channel of the category"_s},
        {u"Playing"_s, u"\u2191 \u2193, Page Up, Page Down (full screen)"_s, u"Next or previous channel"_s},
        {u"Playing"_s, u"M, Mute"_s, u"Sound off or on"_s},
        {u"Playing"_s, u"+ \u2212, Volume keys"_s, u"Louder, softer"_s},
        {u"Playing"_s, u"F, F11, double-click (full screen)"_s, u"Window full screen"_s},
        {u"Playing"_s, u"Space, K, Media play/pause (full screen)"_s,
         u"Pause or go on; a paused channel keeps buffering"_s},
        {u"Playing"_s, u"← → (full screen)"_s, u"10 seconds back or forward in the time-shift buffer"_s},
        {u"Playing"_s, u"End (full screen)"_s, u"Go live"_s},
        {u"Everywhere"_s, u"Escape, Backspace, Back"_s,
         u"Back: close the menu, dialog or player, else the page before, else open the sidebar"_s},
        {u"Everywhere"_s, u"Tab, Shift+Tab"_s, u"Next or previous control"_s},
        {u"Everywhere"_s, u"\u2191 \u2193 Enter in menus and lists"_s, u"Walk and choose"_s},
        {u"Everywhere"_s, u"Enter in a form"_s, u"Submit it from any field; Escape leaves the form"_s},
    };
    return keys;
}

} // namespace kelora
