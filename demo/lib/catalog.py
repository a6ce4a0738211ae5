"""The demo provider's catalogue: live channels, movies and series, made up deterministically.

Everything here is a pure function of the fixed seed below, so every run (and every machine) serves
the same ids, names and categories; only the guide follows the wall clock (see guide.py).
"""
import random
import zlib

HOST = "kelora-demo.test"
BASE = "http://" + HOST

# Xtream Codes panel ---------------------------------------------------------------------------

LIVE_CATEGORIES = [
    ("1", "News"),
    ("2", "Sports"),
    ("3", "Kids"),
    ("4", "Documentary"),
    ("5", "Music"),
    ("6", "Entertainment"),
    ("7", "Cinéma"),
    ("8", "International"),
    ("9", "Regional"),
]

# Per category: channel names, in order. Several names repeat on purpose (an HD and an SD feed of
# one channel, or one brand in two categories): real panels do that.
_LIVE_NAMES = {
    "1": ["Kelora News 24", "World Report", "Morning Wire", "Business Today", "Market Watch",
          "Capitol Hill Live", "Weather Now", "Headline Express", "Global Desk", "Tech Bulletin",
          "Info Direct", "Info Direct", "Newsroom One", "Earth Watch", "Parliament TV",
          "Finance Hour", "Local Update", "Evening Edition", "Nachrichten Plus", "Télé Infos",
          "Новости 24", "Ειδήσεις Τώρα"],
    "2": ["Sport 1", "Sport 1", "Sport 2", "Sport 3", "Arena Live", "Goal TV", "Court Side",
          "Motor Channel", "Golf Green", "Tennis World", "Ice Hockey Central", "Cycling Tour",
          "Fight Night", "Extreme Outdoors", "Sailing Network", "Athletics HD", "Rugby Pass",
          "Fútbol Total", "Спорт Арена", "Cricket Corner", "Ski & Snow", "Horse Racing Live"],
    "3": ["Cartoon Planet", "Tiny Tots", "Junior Jam", "Story Time", "Puzzle Pals", "Kid Science",
          "Toon Classics", "Dino Den", "Happy Beats", "Little Explorers", "Bedtime TV",
          "Creative Kids", "Zoo Friends", "Animé Club", "Pocket Heroes", "Kids Karaoke",
          "Magic Box", "Детский Мир", "Playground", "Teen Zone", "Family Fun", "Robot Academy"],
    "4": ["Discovery Lane", "Nature Wild", "History Vault", "Science Now", "Planet Deep",
          "Ocean Blue", "Space Frontier", "Ancient Worlds", "Engineering Marvels", "Wild Africa",
          "Travel Atlas", "Food Stories", "Arts & Crafts", "Museum Tours", "Climate Channel",
          "Mysteries Unsolved", "Bio Lab", "Explorer HD", "Документальный", "Ιστορία TV",
          "Géo Monde", "Volcano Watch"],
    "5": ["Hit Radio TV", "Rock Legends", "Jazz Lounge", "Classic FM Vision", "Dance Floor",
          "Country Roads", "Hip Hop Nation", "Indie Waves", "Opera House", "Latin Beats",
          "Chill Out", "Retro 80s", "Retro 90s", "Metal Mayhem", "Música Viva", "Soul Kitchen",
          "Blues Alley", "K-Pop Stage", "Музыка ТВ", "Reggae Sun", "Piano Bar", "Live Concerts"],
    "6": ["Comedy Central Stage", "Drama Plus", "Reality Max", "Game Show Network", "Lifestyle",
          "Home & Garden", "Cooking Channel", "Fashion One", "Talk Tonight", "Quiz Time",
          "Crime Files", "Soap Opera TV", "Classic Sitcoms", "Variety Hour", "Pets & Vets",
          "Auto Show", "DIY Workshop", "Travel Plus", "Shopping Live", "Comedy Gold",
          "Sci-Fi Channel", "Mystery Theatre"],
    "7": ["Cinéma Classique", "Cinéma Action", "Ciné Comédie", "Film Noir", "Western Trail",
          "Horror Nights", "Romance Reel", "Indie Films", "Blockbuster HD", "Family Movies",
          "Kino Polska", "Cine Latino", "Bollywood Hits", "Ταινίες HD", "Кино Премьера",
          "Anime Movies", "Short Films", "Silent Era", "Oscar Winners", "Midnight Movies",
          "Cinéma Drame", "Ciné Famille", "Arthouse"],
    "8": ["BBC Style World", "France Monde", "Deutsche Welle Vision", "RAI Italia Demo", "España TV",
          "Portugal Global", "Nederland 1", "Sverige Nu", "Polska Info", "Česká Scéna",
          "Ελλάδα TV", "Россия Демо", "Україна Сьогодні", "Türkiye Ekran", "Магия Кавказа",
          "Sport 1", "Arabic Demo", "India Today Demo", "Japan Vision", "Korea Wave",
          "Brasil TV", "México Canal", "Canada Plus"],
    "9": ["Regional North", "Regional South", "Regional East", "Regional West", "City Channel",
          "Harbour TV", "Mountain View", "Valley News", "Coastline", "Capital Local",
          "Island Life", "Lakeside TV", "Riverside One", "Heartland", "Metro Plus",
          "Bavaria Regional", "Bretagne Télé", "Côte d'Azur TV", "Sud Radio TV", "Alpen Kanal",
          "Провинция", "Highland TV"],
}

LIVE = []  # dicts: stream_id, name, category_id, epg_channel_id, number


def _build_live():
    number = 1
    for cat_id, _ in LIVE_CATEGORIES:
        for i, name in enumerate(_LIVE_NAMES[cat_id]):
            sid = 1000 + int(cat_id) * 100 + i
            LIVE.append({"stream_id": sid, "name": name, "category_id": cat_id,
                         "epg_channel_id": "ch%d.demo" % sid, "number": number})
            number += 1


_build_live()

VOD_CATEGORIES = [
    ("101", "Action"), ("102", "Comedy"), ("103", "Drama"), ("104", "Science Fiction"),
    ("105", "Thriller"), ("106", "Animation"), ("107", "Documentary"), ("108", "Romance"),
    ("109", "Horror"), ("110", "Family"), ("111", "Classics"), ("112", "New Releases 2024"),
]

_ADJ = ["Silent", "Crimson", "Last", "Hidden", "Golden", "Broken", "Electric", "Midnight", "Frozen",
        "Wild", "Distant", "Lost", "Iron", "Paper", "Glass", "Velvet", "Burning", "Quiet", "Northern",
        "Hollow", "Endless", "Secret", "Bright", "Fallen", "Restless", "Copper", "Emerald", "Scarlet"]
_NOUN = ["Harbor", "Empire", "Garden", "Signal", "River", "Horizon", "Kingdom", "Orchard", "Voyage",
         "Frontier", "Lantern", "Station", "Canyon", "Island", "Letter", "Symphony", "Machine", "Summer",
         "Winter", "Compass", "Mirror", "Highway", "Forest", "Tide", "Circus", "Engine", "Shadow"]
_SPECIAL_TITLES = ["Café Lumière", "Été Brûlant", "Mañana Será Otro Día", "Smörgåsbord", "Über Alles",
                   "Ærøskøbing", "Ночной Город", "Москва Ждёт", "Τα Κύματα", "Οδύσσεια", "São Paulo Blues",
                   "Crème Brûlée", "Naïve Hearts", "Déjà Vu", "Piñata"]

MOVIES = []  # dicts: stream_id, name, title, year, category_id, rating, ext, codec, added, plot


def _movie_codec(index):
    # Most movies are H.264 with AAC in MP4; a few show the player's wider range.
    if index % 23 == 7:
        return "mkv", "h264-ac3"
    if index % 29 == 11:
        return "mkv", "hevc-aac"
    if index % 31 == 5:
        return "mp4", "hevc-aac"
    if index % 5 == 3:
        return "mkv", "h264-aac"
    return "mp4", "h264-aac"


_CAST = ["Ada Quinn", "Marco Velez", "Lena Storm", "Ivo Petrov", "Nora Lind", "Sami Haddad", "June Park",
         "Théo Martin", "Olga Ivanova", "Kofi Mensah", "Eva Schulz", "Ravi Nair"]
_DIRECTORS = ["R. Hale", "M. Ortega", "S. Brandt", "A. Novak", "K. Ito", "L. Moreau"]


def _build_movies():
    rng = random.Random(4101)
    titles = set()
    pairs = [(a, n) for a in _ADJ for n in _NOUN]
    rng.shuffle(pairs)
    specials = list(_SPECIAL_TITLES)
    count = 300
    for i in range(count):
        if i % 20 == 4 and specials:
            title = specials.pop(0)
        else:
            a, n = pairs.pop()
            title = ("The %s %s" if rng.random() < 0.5 else "%s %s") % (a, n)
        if title in titles:
            title += " II"
        titles.add(title)
        cat_id = VOD_CATEGORIES[i % len(VOD_CATEGORIES)][0]
        year = 2024 if cat_id == "112" else (rng.randint(1931, 1979) if cat_id == "111"
                                                else rng.randint(1980, 2023))
        ext, codec = _movie_codec(i)
        sid = 20001 + i
        MOVIES.append({
            "stream_id": sid, "title": title, "name": "%s (%d)" % (title, year), "year": year,
            "category_id": cat_id, "rating": "%.1f" % rng.uniform(4.2, 9.3), "ext": ext, "codec": codec,
            "added": str(1700000000 + i * 3600 * 7),
            "plot": _plot(rng, title),
            "duration_min": rng.choice([88, 94, 101, 107, 112, 118, 124, 131, 139, 146]),
            "cast": ", ".join(rng.sample(_CAST, 3)), "director": rng.choice(_DIRECTORS),
            "age": rng.choice(["G", "PG", "PG-13", "R", "12", "16"]),
            # Every third movie has a trailer (the demo names a YouTube-style id).
            "trailer": ("demo%07d" % sid) if i % 3 == 0 else "",
        })


_PLOT_A = ["A retired pilot", "Two estranged sisters", "A young engineer", "An ageing detective",
           "A travelling circus", "A small-town teacher", "A crew of misfits", "A reluctant heir",
           "A street musician", "An expedition team"]
_PLOT_B = ["uncovers a secret that could change everything", "must cross the country in three days",
           "returns home for one last summer", "is drawn into a conspiracy far bigger than expected",
           "tries to save a failing family business", "races against time to stop a disaster",
           "finds an unexpected friend", "faces the storm of the century"]


def _plot(rng, title):
    return "%s %s in \u201c%s\u201d." % (rng.choice(_PLOT_A), rng.choice(_PLOT_B), title)


_build_movies()

SERIES_CATEGORIES = [
    ("201", "Drama"), ("202", "Comedy"), ("203", "Crime"), ("204", "Sci-Fi & Fantasy"),
    ("205", "Documentary"), ("206", "Kids"),
]

_SERIES_TITLES = [
    "Harbour Lights", "The Long Road", "Station Eleven-Nine", "Blue Meridian", "Office Hours",
    "Neighbours & Friends", "The Night Shift", "Cold Case Unit", "Precinct 9", "Deep Signal",
    "Starfall", "The Clockmakers", "Wild Earth", "Ocean Diaries", "Robo Pals", "Dragon School",
    "Les Détectives", "Ночной Патруль", "Η Οικογένεια", "Kitchen Wars", "Mountain Rescue",
    "The Archive", "Parallel Lines", "Garden Squad", "Court of Appeal", "Space Cadets",
    "The Inheritance", "Borderlands", "Tiny Planet", "Café Society",
]

SERIES = []  # dicts: series_id, name, category_id, year, rating, seasons {season: [episode dicts]}


def _build_series():
    rng = random.Random(5303)
    for i, name in enumerate(_SERIES_TITLES):
        sid = 3001 + i
        cat_id = SERIES_CATEGORIES[i % len(SERIES_CATEGORIES)][0]
        year = rng.randint(1995, 2023)
        n_seasons = 1 + (i * 7) % 4
        seasons = {}
        first = 0 if i == 2 else 1  # one series carries specials as season 0
        for s in range(first, n_seasons + 1):
            episodes = []
            for e in range(1, (3 if s == 0 else rng.randint(4, 8)) + 1):
                eid = sid * 1000 + s * 100 + e
                ext = "mkv" if (eid % 7 == 0) else "mp4"
                codec = "h264-ac3" if eid % 11 == 0 and ext == "mkv" else (
                    "hevc-aac" if eid % 13 == 0 and ext == "mkv" else "h264-aac")
                episodes.append({
                    "id": eid, "season": s, "episode_num": e,
                    "title": ("Special %d" % e) if s == 0 else "Episode %d" % e,
                    "ext": ext, "codec": codec, "duration_min": rng.choice([22, 24, 42, 45, 48, 55]),
                    "plot": "%s: %s" % (name, _plot(rng, name)),
                })
            seasons[s] = episodes
        SERIES.append({
            "series_id": sid, "name": name, "category_id": cat_id, "year": year,
            "release_date": "%d-%02d-%02d" % (year, rng.randint(1, 12), rng.randint(1, 28)),
            "rating": "%.1f" % rng.uniform(5.5, 9.4), "run_time": str(rng.choice([25, 30, 45, 50, 60])),
            "plot": _plot(rng, name), "added": str(1690000000 + i * 86400 * 3),
            "cast": ", ".join(rng.sample(["Ada Quinn", "Marco Velez", "Lena Storm", "Ivo Petrov",
                                          "Nora Lind", "Sami Haddad", "June Park", "Théo Martin",
                                          "Olga Ivanova", "Kofi Mensah"], 3)),
            "director": rng.choice(["R. Hale", "M. Ortega", "S. Brandt", "A. Novak", "K. Ito"]),
            "genre": dict(SERIES_CATEGORIES)[cat_id], "seasons": seasons,
        })


_build_series()

EPISODES = {ep["id"]: (s, ep) for s in SERIES for eps in s["seasons"].values() for ep in eps}
MOVIES_BY_ID = {m["stream_id"]: m for m in MOVIES}
SERIES_BY_ID = {s["series_id"]: s for s in SERIES}

# M3U playlist ---------------------------------------------------------------------------------

M3U_GROUPS = ["Free News", "Free Sports", "Free Music", "Free Kids", "Free Documentary", "Local"]
_M3U_NAMES = {
    "Free News": ["Open News", "Daily Brief", "Info Direct", "Les Infos", "Noticias Hoy", "Вести Демо",
                  "News Ticker", "Open Parliament"],
    "Free Sports": ["Open Sport", "Sport 1", "Match Replay", "Fitness Live", "Outdoor Pursuits",
                    "Esports Arena", "Chess Masters", "Αθλητικά"],
    "Free Music": ["Open Music", "Indie Session", "Folk Stage", "Orchestra Live", "Beats 24",
                   "Chanson Française", "Radio Vision", "Lo-Fi Study"],
    "Free Kids": ["Open Kids", "Crayon TV", "Puppet Show", "Story Garden", "Little Science",
                  "Детки ТВ", "Fun Factory", "Nursery Rhymes"],
    "Free Documentary": ["Open Docs", "Planet Earth Free", "Road Trips", "Inventors", "Deep Sea",
                         "Ancient Rome", "Bird Watch", "Starlight"],
    "Local": ["Town Hall TV", "Community One", "Campus TV", "Harbour Cam", "Traffic Cam",
              "Public Access", "Weather Cam", "Église Live"],
}

M3U = []  # dicts: stream_id (demo-wide id), name, group ("" for none), epg_channel_id, logo (bool)


def _build_m3u():
    for gi, group in enumerate(M3U_GROUPS):
        for i, name in enumerate(_M3U_NAMES[group]):
            sid = 5001 + gi * 100 + i
            M3U.append({"stream_id": sid, "name": name, "group": group,
                        "epg_channel_id": "m%d.demo" % sid, "logo": True})
    # Two entries without a group (they land in "Uncategorized") and one without a logo.
    M3U.append({"stream_id": 5901, "name": "Test Card", "group": "", "epg_channel_id": "m5901.demo",
                "logo": False})
    M3U.append({"stream_id": 5902, "name": "Promo Loop", "group": "", "epg_channel_id": "m5902.demo",
                "logo": True})


_build_m3u()

for _c in LIVE:
    _c["category_name"] = dict(LIVE_CATEGORIES)[_c["category_id"]]
for _c in M3U:
    _c["category_name"] = _c["group"] or "Uncategorized"
CHANNELS = {c["stream_id"]: c for c in LIVE + M3U}


def image_text(kind, key):
    """The title and the smaller line an image card of this item carries, or None."""
    if kind == "logo":
        c = CHANNELS.get(key)
        return c and (c["name"], c["category_name"])
    if kind in ("poster", "moviebackdrop"):
        m = MOVIES_BY_ID.get(key)
        return m and (m["title"], "%d \u00b7 %s" % (m["year"], dict(VOD_CATEGORIES)[m["category_id"]]))
    if kind in ("cover", "backdrop"):
        x = SERIES_BY_ID.get(key)
        return x and (x["name"], x["genre"])
    if kind == "still":
        found = EPISODES.get(key)
        return found and (found[0]["name"], "S%d E%d \u00b7 %s" % (found[1]["season"], found[1]["episode_num"],
                                                                 found[1]["title"]))
    return None


def image_keys():
    """Every image the demo serves, in the order screens need them."""
    keys = [("logo", c["stream_id"]) for c in LIVE + M3U]
    keys += [("poster", m["stream_id"]) for m in MOVIES]
    keys += [(kind, x["series_id"]) for x in SERIES for kind in ("cover", "backdrop")]
    keys += [("still", eid) for eid in EPISODES]
    return keys


def stable_hash(text):
    return zlib.crc32(text.encode("utf-8"))


def counts():
    """What a client should find: used by the port file and the test."""
    return {
        "xtream": {"live": len(LIVE), "live_categories": len(LIVE_CATEGORIES), "vod": len(MOVIES),
                   "vod_categories": len(VOD_CATEGORIES), "series": len(SERIES),
                   "series_categories": len(SERIES_CATEGORIES)},
        "m3u": {"channels": len(M3U), "categories": len({c["group"] or "Uncategorized" for c in M3U})},
    }


def archive_days(channel):
    """Days of catch-up a live channel keeps: every third channel keeps guide.CATCHUP_DAYS."""
    return 3 if channel["number"] % 3 == 1 else 0
