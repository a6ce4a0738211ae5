import QtQuick

// The product logo: "small" (16 px), "medium" (22 px) or "large" (32 px) high, or any `pixelSize`.
Image {
    id: logo

    property string size: "medium"
    property int pixelSize: size === "small" ? 16 : size === "large" ? 32 : 22

    source: Qt.resolvedUrl("logo.svg")
    width: pixelSize
    height: pixelSize
    sourceSize.width: pixelSize
    sourceSize.height: pixelSize
    fillMode: Image.PreserveAspectFit
    smooth: true

    Accessible.role: Accessible.Graphic
    Accessible.name: "Kelora logo"
}
