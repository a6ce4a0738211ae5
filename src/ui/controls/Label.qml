import QtQuick

// The kit's only way to draw text. Names, plots and every other text that may come from a
// provider or a server are shown as plain text: rich text would load images it names and draw
// local files.
Text {
    textFormat: Text.PlainText
}
