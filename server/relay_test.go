package main

import (
	"errors"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/http/httptest"
	"net/netip"
	"net/url"
	"strconv"
	"strings"
	"sync/atomic"
	"testing"
)

func TestGuideURLOf(t *testing.T) {
	cases := []struct{ server, user, pass, want string }{
		{"http://panel.example:8080/", "u", "p", "http://panel.example:8080/xmltv.php?username=u&password=p"},
		{" panel.example/c/get.php ", "u", "p", "https://panel.example/xmltv.php?username=u&password=p"},
		{"https://panel.example///", "a b", "p&q+r/s!*'()~", "https://panel.example/xmltv.php?username=a%20b&password=p%26q%2Br%2Fs!*'()~"},
		{"http:panel.example", "ü", "é", "http:panel.example/xmltv.php?username=%C3%BC&password=%C3%A9"},
	}
	for _, c := range cases {
		if got := xtreamGuideURL(c.server, c.user, c.pass); got != c.want {
			t.Errorf("xtreamGuideURL(%q): %q, want %q", c.server, got, c.want)
		}
	}
}

func TestRelay(t *testing.T) {
	const guide = `<?xml version="1.0" encoding="UTF-8"?><tv><programme channel="c1" start="20240101120000 +0000"><title>News</title></programme></tv>`
	guideHost := httptest.NewServer(http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		switch r.URL.Path {
		case "/guide.xml":
			io.WriteString(w, guide)
		case "/xmltv.php":
			if r.URL.Query().Get("username") != "u ser" || r.URL.Query().Get("password") != "p&ss+w/rd" {
				http.Error(w, "bad credentials", 401)
				return
			}
			io.WriteString(w, guide)
		case "/big.xml": // over the test server's cap, with a length
			w.Header().Set("Content-Length", strconv.Itoa(relayTestMaxBytes+1))
			w.Write([]byte(strings.Repeat("x", relayTestMaxBytes+1)))
		case "/big-chunked.xml": // over the cap, without a length
			for i := 0; i < 3; i++ {
				w.Write([]byte(strings.Repeat("x", relayTestMaxBytes/2+1)))
				w.(http.Flusher).Flush()
			}
		default:
			http.Error(w, "no", 500)
		}
	}))
	defer guideHost.Close()
	host := guideHost.URL // http://127.0.0.1:PORT

	a, b := newUser(t), newUser(t)
	playlist := func(u user, fields map[string]any) string {
		fields["user"], fields["name"], fields["enabled"] = u.id, "P", true
		if fields["url"] == nil {
			fields["url"] = host + "/list.m3u"
		}
		return create(t, u, "playlists", fields)["id"].(string)
	}
	m3u := playlist(a, map[string]any{"type": "m3u", "epg_url": "  " + host + "/guide.xml "})
	xtream := playlist(a, map[string]any{"type": "xstream", "url": host + "/player/", "username": "u ser", "password": "p&ss+w/rd", "epg_url": "  "})
	noGuide := playlist(a, map[string]any{"type": "m3u"})
	failing := playlist(a, map[string]any{"type": "m3u", "epg_url": host + "/missing.xml"})
	big := playlist(a, map[string]any{"type": "m3u", "epg_url": host + "/big.xml"})
	bigChunked := playlist(a, map[string]any{"type": "m3u", "epg_url": host + "/big-chunked.xml"})
	others := playlist(b, map[string]any{"type": "m3u", "epg_url": host + "/guide.xml"})

	xtreamGuide := host + "/xmltv.php?username=u%20ser&password=p%26ss%2Bw%2Frd"
	cases := []struct {
		name     string
		who      user
		playlist string
		url      string
		status   int // 0: the transfer must fail
	}{
		{"guest", user{}, m3u, host + "/guide.xml", 401},
		{"owner, epg_url", a, m3u, host + "/guide.xml", 200},
		{"owner, xmltv.php", a, xtream, xtreamGuide, 200},
		{"owner, xmltv.php escaped otherwise", a, xtream, host + "/xmltv.php?username=u+ser&password=p%26ss%2bw/rd", 200},
		{"owner, another address", a, m3u, host + "/other.xml", 403},
		{"owner, another host", a, m3u, "http://localhost:1/guide.xml", 403},
		{"owner, xmltv.php with other credentials", a, xtream, host + "/xmltv.php?username=u%20ser&password=x", 403},
		{"owner, playlist without guide", a, noGuide, host + "/guide.xml", 403},
		{"other user's playlist", a, others, host + "/guide.xml", 404},
		{"other user's playlist, by its owner", b, others, host + "/guide.xml", 200},
		{"no such playlist", a, "nosuchplaylist1", host + "/guide.xml", 404},
		{"no playlist_id", a, "", host + "/guide.xml", 400},
		{"no url", a, m3u, "", 400},
		{"guide host fails", a, failing, host + "/missing.xml", 502},
		{"guide too large", a, big, host + "/big.xml", 502},
		{"guide too large, no length", a, bigChunked, host + "/big-chunked.xml", 0},
	}
	for _, c := range cases {
		q := url.Values{}
		if c.playlist != "" {
			q.Set("playlist_id", c.playlist)
		}
		if c.url != "" {
			q.Set("url", c.url)
		}
		req, _ := http.NewRequest("GET", baseURL+"/api/proxy/epg?"+q.Encode(), nil)
		if c.who.token != "" {
			req.Header.Set("Authorization", c.who.token)
		}
		resp, err := http.DefaultClient.Do(req)
		var body []byte
		if err == nil {
			body, err = io.ReadAll(resp.Body)
			resp.Body.Close()
		}
		switch {
		case c.status == 0:
			if err == nil && resp.StatusCode == 200 {
				t.Errorf("%s: transfer of %d bytes succeeded", c.name, len(body))
			}
		case err != nil:
			t.Errorf("%s: %v", c.name, err)
		case resp.StatusCode != c.status:
			t.Errorf("%s: status %d, want %d: %s", c.name, resp.StatusCode, c.status, body)
		case c.status == 200 && string(body) != guide:
			t.Errorf("%s: body %q", c.name, body)
		}
	}
}

func TestRelayDestinationPolicy(t *testing.T) {
	none, lan, all := destinationPolicy{}, destinationPolicy{private: true}, destinationPolicy{private: true, loopback: true}
	cases := []struct {
		addr           string
		none, lan, all bool
	}{
		{"93.184.216.34", true, true, true},
		{"2606:2800:220:1::1", true, true, true},
		{"::ffff:93.184.216.34", true, true, true},
		{"127.0.0.1", false, false, true},
		{"127.1.2.3", false, false, true},
		{"::1", false, false, true},
		{"::ffff:127.0.0.1", false, false, true},
		{"::ffff:7f00:1", false, false, true},
		{"10.1.2.3", false, true, true},
		{"172.16.0.1", false, true, true},
		{"192.168.1.10", false, true, true},
		{"fd00::2", false, true, true},
		{"::ffff:192.168.1.10", false, true, true},
		{"169.254.169.254", false, true, true},
		{"fe80::1", false, true, true},
		{"0.0.0.0", false, false, false},
		{"0.1.2.3", false, false, false},
		{"::", false, false, false},
		{"::ffff:0.0.0.0", false, false, false},
		{"224.0.0.1", false, false, false},
		{"239.255.255.250", false, false, false},
		{"ff02::1", false, false, false},
	}
	for _, c := range cases {
		a := netip.MustParseAddr(c.addr)
		for _, p := range []struct {
			name   string
			policy destinationPolicy
			want   bool
		}{{"default", none, c.none}, {"private", lan, c.lan}, {"private+loopback", all, c.all}} {
			if got := p.policy.allows(a); got != p.want {
				t.Errorf("%s allows %s: %v, want %v", p.name, c.addr, got, p.want)
			}
		}
	}
}

// The address is judged on every connection, so a redirect or a host name
// cannot lead the relay to an address that the URL text does not show.
func TestRelayClientChecksEveryConnection(t *testing.T) {
	var secretHits atomic.Int64
	secret := httptest.NewServer(http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		secretHits.Add(1)
		io.WriteString(w, "secret")
	}))
	defer secret.Close()
	secretPort := secret.Listener.Addr().(*net.TCPAddr).Port
	public := httptest.NewServer(http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if to := r.URL.Query().Get("to"); to != "" {
			http.Redirect(w, r, to, http.StatusFound)
			return
		}
		io.WriteString(w, "guide")
	}))
	defer public.Close()
	publicPort := public.Listener.Addr().(*net.TCPAddr).Port

	// In this test the "public" host is the one loopback port allowed.
	client := newRelayClient(func(ap netip.AddrPort) bool { return int(ap.Port()) == publicPort })
	byName := fmt.Sprintf("http://localhost:%d/", secretPort)
	cases := []struct {
		name, url string
		ok        bool
	}{
		{"allowed host", public.URL + "/guide.xml", true},
		{"refused address", secret.URL + "/secret.bin", false},
		{"refused host name", byName, false},
		{"redirect to a refused address", public.URL + "/?to=" + url.QueryEscape(secret.URL+"/secret.bin"), false},
		{"redirect to a refused host name", public.URL + "/?to=" + url.QueryEscape(byName), false},
	}
	for _, c := range cases {
		resp, err := client.Get(c.url)
		if err == nil {
			body, _ := io.ReadAll(resp.Body)
			resp.Body.Close()
			if !c.ok {
				t.Errorf("%s: fetched %q", c.name, body)
			}
			continue
		}
		if c.ok || !errors.Is(err, errRefusedDestination) {
			t.Errorf("%s: %v", c.name, err)
		}
	}
	if n := secretHits.Load(); n != 0 {
		t.Errorf("the refused host got %d requests", n)
	}
}

// A server with no setting relays no guide from its own machine, whatever
// form the address takes.
func TestRelayRefusesOwnNetworksByDefault(t *testing.T) {
	var hits atomic.Int64
	guideHost := httptest.NewServer(http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		hits.Add(1)
		io.WriteString(w, "<tv></tv>")
	}))
	defer guideHost.Close()
	port := strconv.Itoa(guideHost.Listener.Addr().(*net.TCPAddr).Port)

	u := newUserAt(t, defaultsURL)
	for _, host := range []string{"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "0.0.0.0", "[::1]", "[::]"} {
		guide := "http://" + host + ":" + port + "/guide.xml"
		id := create(t, u, "playlists", map[string]any{"user": u.id, "name": "P", "type": "m3u", "url": guide, "epg_url": guide})["id"].(string)
		q := url.Values{"playlist_id": {id}, "url": {guide}}
		if r := callAt(t, http.DefaultClient, defaultsURL, u.token, "GET", "/api/proxy/epg?"+q.Encode(), nil); r.Status != 403 {
			t.Errorf("%s: status %d, want 403: %s", host, r.Status, r.Raw)
		}
	}
	if n := hits.Load(); n != 0 {
		t.Errorf("the guide host on loopback got %d requests", n)
	}
}
