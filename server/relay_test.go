package main

import (
	"io"
	"net/http"
	"net/http/httptest"
	"net/url"
	"strconv"
	"strings"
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
