-- The reference side of bench/player/playback.sh: CPU seconds of this mpv process from the first
-- frame on, over bench-seconds, and the frames dropped; then quit.
local function cpu()
  local f = io.open("/proc/self/stat", "r")
  local stat = f:read("*a")
  f:close()
  local fields = {}
  for v in stat:match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = v end
  return (tonumber(fields[12]) + tonumber(fields[13])) / 100 -- utime, stime in clock ticks
end
local started = nil
mp.register_event("playback-restart", function()
  if started then return end
  started = cpu()
  local seconds = tonumber(mp.get_opt("bench-seconds") or "30")
  mp.add_timeout(seconds, function()
    print(string.format("mpv %s: %.2f CPU s over %d s, dropped %s decoder %s output", mp.get_opt("bench-size") or "",
      cpu() - started, seconds, mp.get_property("frame-drop-count"), mp.get_property("vo-drop-frame-count")))
    mp.command("quit")
  end)
end)
