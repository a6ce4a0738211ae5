import QtQuick

// A picture named by a provider (logo, poster, backdrop). Only an http(s) address is loaded: a
// file:, qrc: or data: address, or a relative one, would draw something of this machine instead.
// The network layer checks where the address leads and how much it sends.
Image {
    property string address

    source: /^https?:\/\/[^\/]/i.test(address) ? address : ""
}
