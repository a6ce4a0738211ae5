package main

import (
	"strings"
	"testing"
)

// deviceSignIn does what the client does for its device at sign-in: look the
// device id up, update the record found, else create one, and after a
// create refused as a duplicate look again and update.
func deviceSignIn(t *testing.T, u user, deviceID string) map[string]any {
	t.Helper()
	fields := map[string]any{"user": u.id, "device_name": "Linux - " + deviceID[:8], "device_platform": "Linux"}
	update := func(id string) map[string]any {
		r := call(t, u.token, "PATCH", records("devices")+"/"+id, fields)
		if r.Status != 200 {
			t.Fatalf("device update: %d %s", r.Status, r.Raw)
		}
		return r.Body
	}
	if found := call(t, u.token, "GET", listPath("devices", eq("device_id", deviceID)), nil).items(); len(found) > 0 {
		return update(found[0]["id"].(string))
	}
	body := map[string]any{"device_id": deviceID}
	for k, v := range fields {
		body[k] = v
	}
	r := call(t, u.token, "POST", records("devices"), body)
	if r.Status == 200 {
		return r.Body
	}
	if msg := strings.ToLower(r.Raw); !strings.Contains(msg, "device_id") && !strings.Contains(msg, "unique") {
		t.Fatalf("device create: %d %s", r.Status, r.Raw)
	}
	found := call(t, u.token, "GET", listPath("devices", eq("device_id", deviceID)), nil).items()
	if len(found) == 0 {
		t.Fatalf("device create refused and second lookup empty: %s", r.Raw)
	}
	return update(found[0]["id"].(string))
}

// again signs the user in once more: a new session, as after a sign-out.
func again(t *testing.T, u user) user {
	t.Helper()
	return signInAt(t, u.base, u.email, "pass word!"+u.email)
}

func deviceIDs(t *testing.T, u user) []string {
	t.Helper()
	r := call(t, u.token, "GET", listPath("devices", ""), nil)
	if r.Status != 200 {
		t.Fatalf("device list: %d %s", r.Status, r.Raw)
	}
	var ids []string
	for _, it := range r.items() {
		if it["user"] != u.id {
			t.Fatalf("%s listed a device of user %v", u.email, it["user"])
		}
		ids = append(ids, it["device_id"].(string))
	}
	return ids
}

func TestDevices(t *testing.T) {
	a, b := newUser(t), newUser(t)
	const shared = "0b9b7c0e-1111-4aaa-8bbb-000000000001"
	const own = "0b9b7c0e-2222-4aaa-8bbb-000000000002"

	// create, list, rename, duplicate, delete
	dev := deviceSignIn(t, a, own)
	if dev["device_id"] != own || dev["user"] != a.id || dev["created"] == "" || dev["device_platform"] != "Linux" {
		t.Fatalf("created device: %v", dev)
	}
	if again := deviceSignIn(t, a, own); again["id"] != dev["id"] {
		t.Fatalf("second sign-in made a new record")
	}
	dup := call(t, a.token, "POST", records("devices"), map[string]any{"device_id": own, "user": a.id})
	if dup.Status != 400 || !strings.Contains(strings.ToLower(dup.Raw), "unique") {
		t.Fatalf("own duplicate device_id: %d %s", dup.Status, dup.Raw)
	}
	long := call(t, a.token, "PATCH", records("devices")+"/"+dev["id"].(string), map[string]any{"device_name": strings.Repeat("x", 101)})
	if long.Status != 400 {
		t.Fatalf("101-character device_name: %d", long.Status)
	}
	if r := call(t, a.token, "DELETE", records("devices")+"/"+dev["id"].(string), nil); r.Status != 204 {
		t.Fatalf("delete own device: %d %s", r.Status, r.Raw)
	}
	// Deleting the device signed its session out.
	if ids := deviceIDs(t, again(t, a)); len(ids) != 0 {
		t.Fatalf("devices after delete: %v", ids)
	}

	// take-over of one installation's device id, back and forth
	steps := []struct {
		who          user
		wantA, wantB int
	}{
		{a, 1, 0}, {b, 0, 1}, {a, 1, 0}, {b, 0, 1},
	}
	for i, s := range steps {
		d := deviceSignIn(t, again(t, s.who), shared)
		if d["user"] != s.who.id || d["device_id"] != shared {
			t.Fatalf("step %d: device %v not owned by the signing-in user", i, d)
		}
		if got := deviceIDs(t, again(t, a)); len(got) != s.wantA {
			t.Fatalf("step %d: A lists %v", i, got)
		}
		if got := deviceIDs(t, again(t, b)); len(got) != s.wantB {
			t.Fatalf("step %d: B lists %v", i, got)
		}
	}
	// A take-over whose new record fails validation leaves the old record in place.
	a, b = again(t, a), again(t, b)
	bad := call(t, a.token, "POST", records("devices"), map[string]any{"device_id": shared, "user": a.id, "device_name": strings.Repeat("x", 101)})
	if bad.Status != 400 || len(deviceIDs(t, b)) != 1 {
		t.Fatalf("refused take-over: %d %s; B lists %v", bad.Status, bad.Raw, deviceIDs(t, b))
	}
	// A's old record is gone: A's sign-out deletes nothing it cannot see.
	if r := call(t, a.token, "GET", listPath("devices", eq("device_id", shared)), nil); len(r.items()) != 0 {
		t.Fatalf("A still sees the taken-over device")
	}
}
