import QtQuick
import Kelora.Core
import Kelora.Player
import Kelora.Vod

// Not a bound-component file: the Movies and Series page makes it by URL in a Loader, which Qt 6.4
// does not allow for bound components. The page's VOD player, over the whole window while open.
VodPlayer {
    id: player

    required property VodScreenModel screen
    required property string kind
    required property HostBridge bridge

    objectName: "vodPlayer"
    url: player.screen.playbackUrl
    playlistId: player.screen.selectedPlaylistId
    itemType: player.kind
    itemId: player.screen.focusedItemId
    episodeId: player.screen.selectedEpisodeId
    title: player.screen.titleText
    artUrl: player.screen.heroImage
    host: player.bridge
    onCloseRequested: player.screen.closePlayer()
    onOpenExternallyRequested: player.screen.openExternally()
    onPositionSaved: player.screen.refreshHistory()
    onEpisodeStep: delta => player.screen.seriesEpisodes.selectEpisode(player.screen.seriesEpisodes.episodeIndex + delta)
    Component.onCompleted: player.model.open = true
}
