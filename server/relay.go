package main

import (
	"errors"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/netip"
	"net/url"
	"os"
	"strconv"
	"strings"
	"syscall"
	"time"

	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
)

// Limits of the guide relay. The client gives up after 120 s,
// so the relay ends its own fetch before that.
const (
	relayTimeout       = 100 * time.Second
	relayDefaultMax    = 256 << 20 // bytes of guide text
	relayMaxRedirects  = 5
	relayMaxBytesEnv   = "KELORA_RELAY_MAX_BYTES"
	relayPrivateEnv    = "KELORA_RELAY_ALLOW_PRIVATE"
	relayLoopbackEnv   = "KELORA_RELAY_ALLOW_LOOPBACK"
	relayContentType   = "text/plain; charset=utf-8"
	relayContentPolicy = "default-src 'none'; sandbox"
)

// errRefusedDestination ends a relay fetch whose connection would reach an
// address of the server's own networks.
var errRefusedDestination = errors.New("destination address refused")

// destinationPolicy says which addresses the relay may connect to. Every
// user can point a guide URL anywhere, so by default only public addresses
// are reached: not the server itself, its networks or multicast groups.
type destinationPolicy struct {
	private  bool // private and link-local addresses: a guide host on the same LAN
	loopback bool // this machine
}

func destinationPolicyFromEnv() (destinationPolicy, error) {
	var p destinationPolicy
	for name, field := range map[string]*bool{relayPrivateEnv: &p.private, relayLoopbackEnv: &p.loopback} {
		v := strings.TrimSpace(os.Getenv(name))
		if v == "" {
			continue
		}
		b, err := strconv.ParseBool(v)
		if err != nil {
			return p, fmt.Errorf("%s: %q is not true or false", name, v)
		}
		*field = b
	}
	return p, nil
}

func (p destinationPolicy) allows(a netip.Addr) bool {
	a = a.Unmap() // ::ffff:127.0.0.1 is 127.0.0.1
	switch {
	case a.IsUnspecified(), a.Is4() && a.As4()[0] == 0, a.IsMulticast():
		return false
	case a.IsLoopback():
		return p.loopback
	case a.IsPrivate(), a.IsLinkLocalUnicast():
		return p.private
	}
	return a.IsValid()
}

// newRelayClient makes the relay's HTTP client. allowed judges the address
// of every connection as it is made, after name resolution and for every
// redirect, so neither a name that resolves to a refused address nor a
// redirect to one gets through.
func newRelayClient(allowed func(netip.AddrPort) bool) *http.Client {
	dialer := &net.Dialer{
		Timeout:   30 * time.Second,
		KeepAlive: 30 * time.Second,
		Control: func(_, address string, _ syscall.RawConn) error {
			if ap, err := netip.ParseAddrPort(address); err != nil || !allowed(ap) {
				return errRefusedDestination
			}
			return nil
		},
	}
	transport := http.DefaultTransport.(*http.Transport).Clone()
	// Through a proxy the checked address would be the proxy's.
	transport.Proxy = nil
	transport.DialContext = dialer.DialContext
	return &http.Client{
		Timeout:   relayTimeout,
		Transport: transport,
		CheckRedirect: func(req *http.Request, via []*http.Request) error {
			if len(via) >= relayMaxRedirects {
				return errors.New("too many redirects")
			}
			if req.URL.Scheme != "http" && req.URL.Scheme != "https" {
				return errors.New("redirect to a non-HTTP address")
			}
			return nil
		},
	}
}

func relayMaxBytes() int64 {
	if v, err := strconv.ParseInt(os.Getenv(relayMaxBytesEnv), 10, 64); err == nil && v > 0 {
		return v
	}
	return relayDefaultMax
}

func registerRelay(se *core.ServeEvent) error {
	policy, err := destinationPolicyFromEnv()
	if err != nil {
		return err
	}
	client := newRelayClient(func(ap netip.AddrPort) bool { return policy.allows(ap.Addr()) })
	se.Router.GET("/api/proxy/epg", func(e *core.RequestEvent) error {
		return relayGuide(e, client)
	}).Bind(apis.RequireAuth("users"))
	return nil
}

// relayGuide serves GET /api/proxy/epg?playlist_id=…&url=…: the guide text of
// one of the signed-in user's playlists. url must be that playlist's guide
// URL (guideURLs); the stored address is what gets fetched.
//
// 200 guide text (text/plain); 400 a parameter missing; 401 no user;
// 404 no such playlist of this user; 403 url is not the playlist's guide;
// 403 also when the guide's address is refused (destinationPolicy);
// 502 the guide host failed, answered outside 2xx or sent too much.
func relayGuide(e *core.RequestEvent, client *http.Client) error {
	q := e.Request.URL.Query()
	playlistID, requested := q.Get("playlist_id"), q.Get("url")
	// The request log keeps the address; an Xtream guide URL carries the
	// provider's credentials, so the logged query keeps only the playlist.
	e.Request.URL.RawQuery = url.Values{"playlist_id": {playlistID}, "url": {"(redacted)"}}.Encode()
	if playlistID == "" || requested == "" {
		return e.BadRequestError("playlist_id and url are required.", nil)
	}

	playlist, err := e.App.FindRecordById("playlists", playlistID)
	if err != nil || playlist.GetString("user") != e.Auth.Id {
		return e.NotFoundError("Playlist not found.", nil)
	}

	target := ""
	for _, candidate := range guideURLs(playlist) {
		if candidate == requested || sameURL(candidate, requested) {
			target = candidate
			break
		}
	}
	if target == "" {
		return e.ForbiddenError("The url is not the guide of this playlist.", nil)
	}
	if u, err := url.Parse(target); err != nil || (u.Scheme != "http" && u.Scheme != "https") || u.Host == "" {
		return e.ForbiddenError("The guide URL of this playlist is not an HTTP address.", nil)
	}

	req, err := http.NewRequestWithContext(e.Request.Context(), http.MethodGet, target, nil)
	if err != nil {
		return e.Error(http.StatusBadGateway, "Cannot reach the guide.", nil)
	}
	req.Header.Set("User-Agent", "Kelora-Account-Server/1 (guide relay)")
	resp, err := client.Do(req)
	if errors.Is(err, errRefusedDestination) {
		e.App.Logger().Warn("guide relay: destination refused", "playlist", playlistID)
		return e.ForbiddenError("The guide's address is not allowed.", nil)
	}
	if err != nil {
		// The error text may carry the address and so the credentials.
		e.App.Logger().Warn("guide relay: fetch failed", "playlist", playlistID)
		return e.Error(http.StatusBadGateway, "Cannot reach the guide.", nil)
	}
	defer resp.Body.Close()
	if resp.StatusCode < 200 || resp.StatusCode > 299 {
		return e.Error(http.StatusBadGateway, fmt.Sprintf("The guide host answered %d.", resp.StatusCode), nil)
	}
	limit := relayMaxBytes()
	if resp.ContentLength > limit {
		return e.Error(http.StatusBadGateway, "The guide is too large.", nil)
	}

	h := e.Response.Header()
	h.Set("Content-Type", relayContentType)
	h.Set("Content-Security-Policy", relayContentPolicy)
	h.Set("X-Content-Type-Options", "nosniff")
	h.Set("Cache-Control", "no-store")
	e.Response.WriteHeader(http.StatusOK)

	n, err := io.Copy(e.Response, io.LimitReader(resp.Body, limit+1))
	if err != nil || n > limit {
		// Headers are out: break the connection so that the client sees a
		// failed transfer rather than a cut guide with status 200.
		e.App.Logger().Warn("guide relay: transfer aborted", "playlist", playlistID, "bytes", n, "tooLarge", n > limit)
		panic(http.ErrAbortHandler)
	}
	return nil
}

// guideURLs gives the guide addresses of a playlist record: its epg_url
// (trimmed) when not empty, and for "xstream" playlists with username and
// password the panel's xmltv.php address, built the way the client
// builds it. The client asks for the first of them.
func guideURLs(playlist *core.Record) []string {
	var out []string
	if epg := strings.TrimSpace(playlist.GetString("epg_url")); epg != "" {
		out = append(out, epg)
	}
	user, pass := playlist.GetString("username"), playlist.GetString("password")
	if playlist.GetString("type") == "xstream" && user != "" && pass != "" {
		out = append(out, xtreamGuideURL(playlist.GetString("url"), user, pass))
	}
	return out
}

// xtreamGuideURL is "{base}/xmltv.php?username={u}&password={p}".
func xtreamGuideURL(serverURL, user, pass string) string {
	base := strings.TrimRight(strings.TrimSpace(serverURL), "/")
	if !strings.HasPrefix(base, "http:") && !strings.HasPrefix(base, "https:") {
		base = "https://" + base
	}
	if i := strings.Index(base, "://"); i >= 0 {
		if j := strings.Index(base[i+3:], "/"); j >= 0 {
			base = base[:i+3+j]
		}
	}
	return base + "/xmltv.php?username=" + encodeURIComponent(user) + "&password=" + encodeURIComponent(pass)
}

// encodeURIComponent percent-encodes like JavaScript's function of that name:
// everything except A-Z a-z 0-9 - _ . ! ~ * ' ( ) is escaped as UTF-8 bytes.
func encodeURIComponent(s string) string {
	const hex = "0123456789ABCDEF"
	var b strings.Builder
	for i := 0; i < len(s); i++ {
		c := s[i]
		if 'A' <= c && c <= 'Z' || 'a' <= c && c <= 'z' || '0' <= c && c <= '9' || strings.IndexByte("-_.!~*'()", c) >= 0 {
			b.WriteByte(c)
		} else {
			b.WriteByte('%')
			b.WriteByte(hex[c>>4])
			b.WriteByte(hex[c&15])
		}
	}
	return b.String()
}

// sameURL tells whether two addresses differ only in how they are escaped or
// in the letter case of scheme and host (so that a client's percent-encoding
// of the credentials need not match encodeURIComponent byte for byte).
func sameURL(a, b string) bool {
	ca, okA := canonicalURL(a)
	cb, okB := canonicalURL(b)
	return okA && okB && ca == cb
}

func canonicalURL(s string) (string, bool) {
	u, err := url.Parse(s)
	if err != nil || u.Host == "" {
		return "", false
	}
	q, err := url.ParseQuery(u.RawQuery)
	if err != nil {
		return "", false
	}
	user := ""
	if u.User != nil {
		user = u.User.String() + "@"
	}
	return strings.ToLower(u.Scheme) + "://" + user + strings.ToLower(u.Host) + u.Path + "?" + q.Encode() + "#" + u.Fragment, true
}
