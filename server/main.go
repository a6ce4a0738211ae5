// Command kelora-account-server is the account server of Kelora IPTV Player.
//
// It is PocketBase used as a Go framework: the normal PocketBase command line
// (for example "serve --http=127.0.0.1:8090 --dir=DATA") with
//
//   - Go migrations that create the collections "users" (auth, e-mail and
//     password, open sign-up), "devices", "playlists", "favorites" and
//     "category_prefs" with the fields of the client's records and owner-only
//     API rules (migrations.go); migrations run automatically at "serve";
//   - one favourite per user, playlist, stream_id and type (a unique index;
//     its migration merges older duplicates first), so a second create of the
//     same favourite is refused with "Value must be unique.";
//   - device take-over: creating a "devices" record whose device_id is held
//     by another user's record removes that stale record first, in the same
//     transaction, so the installation that signs in last owns it while no
//     user ever sees another user's devices (hooks.go);
//   - guests are refused (401) on record lists, not just given empty lists;
//   - the framework's rate limiter is on for sign-in (10 a minute) and sign-up
//     (10 an hour) per client address; KELORA_AUTH_RATE_LIMIT and
//     KELORA_SIGNUP_RATE_LIMIT ("N/S" or "off") replace them (ratelimits.go);
//   - the guide relay GET /api/proxy/epg?playlist_id=…&url=… for a signed-in
//     user and only for the guide URL of one of that user's own playlists
//     (relay.go); it connects only to public addresses unless
//     KELORA_RELAY_ALLOW_PRIVATE=true (private and link-local: a guide host
//     on the server's LAN) or KELORA_RELAY_ALLOW_LOOPBACK=true (this machine)
//     is set; KELORA_RELAY_MAX_BYTES caps a guide (default 256 MiB);
//   - "--port-file FILE": after binding (also to port 0), the bound port is
//     written to FILE, so that tests and scripts never guess a free port.
//
// No superuser is created and the PocketBase installer is switched off; an
// operator who wants the dashboard creates one with
// "kelora-account-server superuser upsert EMAIL PASSWORD".
package main

import (
	"fmt"
	"log"
	"net"
	"os"

	"github.com/pocketbase/pocketbase"
	"github.com/pocketbase/pocketbase/core"
)

func main() {
	app := pocketbase.New()
	var portFile string
	app.RootCmd.PersistentFlags().StringVar(&portFile, "port-file", "",
		"write the bound HTTP port to this file once listening")
	register(app)
	app.OnServe().BindFunc(func(se *core.ServeEvent) error {
		if portFile == "" {
			return se.Next()
		}
		l, err := net.Listen("tcp", se.Server.Addr)
		if err != nil {
			return err
		}
		se.Listener = l
		port := l.Addr().(*net.TCPAddr).Port
		// Written whole under a temporary name, so a reader never sees half a number.
		tmp := portFile + ".tmp"
		if err := os.WriteFile(tmp, []byte(fmt.Sprintf("%d\n", port)), 0o644); err != nil {
			return err
		}
		if err := os.Rename(tmp, portFile); err != nil {
			return err
		}
		return se.Next()
	})
	if err := app.Start(); err != nil {
		log.Fatal(err)
	}
}

// register binds the hooks and routes of the account server to app.
func register(app core.App) {
	app.OnServe().BindFunc(func(se *core.ServeEvent) error {
		// No installer: it would create a placeholder superuser, print a
		// superuser token and try to open a browser.
		se.InstallerFunc = nil
		if err := applyRateLimitEnv(se.App.Settings()); err != nil {
			return err
		}
		if err := registerRelay(se); err != nil {
			return err
		}
		return se.Next()
	})
	registerHooks(app)
	registerSessions(app)
	registerMailLimits(app)
}
