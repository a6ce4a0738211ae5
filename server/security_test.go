package main

import "testing"

// sampleRecord is a valid record of collection c owned by u.
func sampleRecord(u user, c, tag string) map[string]any {
	m := map[string]any{"user": u.id}
	switch c {
	case "devices":
		m["device_id"] = "dev-" + tag + "-" + u.id
		m["device_name"] = "Linux - " + tag
		m["device_platform"] = "Linux"
	case "playlists":
		m["name"] = "P " + tag
		m["url"] = "http://127.0.0.1:1/list.m3u"
		m["type"] = "m3u"
		m["enabled"] = true
	case "favorites":
		m["playlist"] = "p" + tag
		m["stream_id"] = "101"
		m["type"] = "live"
	case "category_prefs":
		m["playlist"] = "p" + tag
		m["type"] = "live"
		m["category_id"] = "5"
		m["hidden"] = true
		m["sort_order"] = 3
	}
	return m
}

// TestSecurity checks that user B and guests are refused every access to
// user A's records, and that no record can be given to another user.
func TestSecurity(t *testing.T) {
	a, b := newUser(t), newUser(t)
	const guest = "guest"
	type attempt struct {
		name   string
		who    string // "B" or guest
		method string
		path   string
		body   map[string]any
		list   bool // a list: refused when it is refused or shows nothing of A
	}
	var cases []attempt
	aRecord := map[string]string{}
	bRecord := map[string]string{}
	for _, c := range ownedCollections {
		aRecord[c] = create(t, a, c, sampleRecord(a, c, "a"))["id"].(string)
		bRecord[c] = create(t, b, c, sampleRecord(b, c, "b"))["id"].(string)
		one := records(c) + "/" + aRecord[c]
		own := records(c) + "/" + bRecord[c]
		for _, who := range []string{"B", guest} {
			cases = append(cases,
				attempt{c + " list", who, "GET", listPath(c, ""), nil, true},
				attempt{c + " list filtered by A", who, "GET", listPath(c, eq("user", a.id)), nil, true},
				attempt{c + " view A's", who, "GET", one, nil, false},
				attempt{c + " update A's", who, "PATCH", one, map[string]any{"user": b.id}, false},
				attempt{c + " delete A's", who, "DELETE", one, nil, false},
				attempt{c + " create owned by A", who, "POST", records(c), sampleRecord(a, c, "x-"+who), false},
			)
		}
		cases = append(cases,
			attempt{c + " guest create without user", guest, "POST", records(c), sampleRecord(user{}, c, "g"), false},
			attempt{c + " reassign own to A", "B", "PATCH", own, map[string]any{"user": a.id}, false},
			attempt{c + " reassign own to A (user+)", "B", "PATCH", own, map[string]any{"user+": a.id}, false},
			attempt{c + " list through @collection", "B", "GET", listPath(c, `@collection.playlists.user ?= "`+a.id+`"`), nil, true},
		)
	}
	userA := records("users") + "/" + a.id
	for _, who := range []string{"B", guest} {
		cases = append(cases,
			attempt{"users list", who, "GET", listPath("users", ""), nil, true},
			attempt{"users view A", who, "GET", userA, nil, false},
			attempt{"users update A", who, "PATCH", userA, map[string]any{"name": "x", "emailVisibility": true}, false},
			attempt{"users delete A", who, "DELETE", userA, nil, false},
		)
	}

	refused := 0
	for _, c := range cases {
		token := ""
		if c.who == "B" {
			token = b.token
		}
		r := call(t, token, c.method, c.path, c.body)
		ok := r.Status >= 400 && r.Status < 500
		if c.list && r.Status == 200 {
			ok = c.who == "B"
			for _, it := range r.items() {
				if it["user"] != b.id && it["id"] != b.id {
					ok = false
				}
			}
		}
		if c.who == guest && c.list && r.Status != 401 {
			ok = false
		}
		if testing.Verbose() {
			t.Logf("%-40s %-5s -> %d", c.name, c.who, r.Status)
		}
		if ok {
			refused++
		} else {
			t.Errorf("%s by %s: not refused: %d %s", c.name, c.who, r.Status, r.Raw)
		}
	}
	t.Logf("%d of %d refused", refused, len(cases))

	// Controls: the owner's own writes pass the same rules.
	for _, c := range ownedCollections {
		r := call(t, b.token, "PATCH", records(c)+"/"+bRecord[c], map[string]any{"user": b.id})
		if r.Status != 200 {
			t.Errorf("%s: owner's update naming itself refused: %d %s", c, r.Status, r.Raw)
		}
	}

	// Nothing moved: A still has its records, B still owns its own.
	for _, c := range ownedCollections {
		for owner, id := range map[user]string{a: aRecord[c], b: bRecord[c]} {
			r := call(t, owner.token, "GET", records(c)+"/"+id, nil)
			if r.Status != 200 || r.str("user") != owner.id {
				t.Errorf("%s %s of %s after the attempts: %d %s", c, id, owner.email, r.Status, r.Raw)
			}
		}
	}
	if r := call(t, a.token, "GET", records("users")+"/"+a.id, nil); r.Status != 200 || r.str("name") != "" {
		t.Errorf("user A after the attempts: %s", r.Raw)
	}
}
