"""Programme guides (XMLTV) for the demo channels, from the start of the day CATCHUP_DAYS back to
the end of the day WEEK days ahead (UTC), aligned to the wall clock. A channel's programmes for one day depend only on the
channel and the date, so two fetches on the same day agree."""
import random
import time
from xml.sax.saxutils import escape, quoteattr

import catalog

DAY = 86400
CATCHUP_DAYS = 3  # how far back archive channels keep their programmes
WEEK = 7

_SHOWS = {
    "News": [("Morning Briefing", "The day's top stories, weather and traffic."),
             ("World Report", "Correspondents report from around the globe."),
             ("Business Today", "Markets, companies and the economy."),
             ("Headlines", "A quick round-up of the latest news."),
             ("The Interview", "One guest, thirty minutes, no spin."),
             ("Evening News", "The full picture of the day."),
             ("Late Edition", "News and analysis before midnight.")],
    "Sports": [("Match Day Live", "Live coverage of the day's big match."),
               ("Goals & Highlights", "Every goal from the weekend."),
               ("Sports Desk", "Results, transfers and interviews."),
               ("Classic Matches", "A legendary game, replayed in full."),
               ("Training Ground", "Inside the routines of the professionals."),
               ("Race Review", "Analysis of the latest race.")],
    "Kids": [("Cartoon Hour", "Back-to-back cartoons."), ("Story Time", "Tales read aloud."),
             ("Science Squad", "Experiments you can try at home."),
             ("Puppet Parade", "Songs and silliness with the puppets."),
             ("Draw With Me", "Learn to draw a new animal each day.")],
    "Documentary": [("Wild Planet", "Animals of the savannah and the rainforest."),
                    ("Engineering Giants", "How the world's biggest structures were built."),
                    ("Lost Civilisations", "Archaeologists follow forgotten traces."),
                    ("Deep Ocean", "Life in the darkest waters."),
                    ("Space Stories", "Missions that changed what we know.")],
    "Music": [("Top 40 Countdown", "This week's chart."), ("Live at the Arena", "A concert in full."),
              ("Unplugged", "Acoustic sessions."), ("Video Vault", "Music videos from the archive."),
              ("Night Mix", "Non-stop electronic music.")],
    "Entertainment": [("Quiz Night", "Contestants battle for the jackpot."),
                      ("Kitchen Heroes", "Home cooks take on the professionals."),
                      ("Talk Tonight", "Celebrity guests and live music."),
                      ("Home Makeover", "A house transformed in a week."),
                      ("Comedy Club", "Stand-up from the best new comedians.")],
    "Cinéma": [("Feature Film", "A classic from the archive."), ("Premiere", "A film's first showing on TV."),
               ("Cinema Magazine", "News from the sets and festivals."),
               ("Director's Cut", "The extended version of a favourite.")],
    "International": [("Journal", "The evening news."), ("Culture Mag", "Art, books and theatre."),
                      ("Travel Notes", "Discover a new region."), ("Sports Round-up", "Results from abroad.")],
    "Regional": [("Local News", "What happened in the region today."),
                 ("Town Talk", "Residents discuss local issues."),
                 ("Weather & Traffic", "The regional forecast and roads."),
                 ("Market Day", "Farmers and producers of the region.")],
}
_DEFAULT = [("Programme", "Scheduled programming."), ("Magazine", "Stories and features.")]
_CATEGORY_OF_GROUP = {"Free News": "News", "Free Sports": "Sports", "Free Music": "Music",
                      "Free Kids": "Kids", "Free Documentary": "Documentary", "Local": "Regional"}


def _shows_for(channel):
    name = channel.get("category_name", "")
    return _SHOWS.get(_CATEGORY_OF_GROUP.get(name, name), _DEFAULT)


def _fmt(ts):
    return time.strftime("%Y%m%d%H%M%S +0000", time.gmtime(ts))


def day_programmes(channel, day_start):
    """The channel's programmes of one UTC day: (start, stop, title, description)."""
    rng = random.Random("%s/%d" % (channel["epg_channel_id"], day_start))
    shows = _shows_for(channel)
    out, t, episode = [], day_start, rng.randint(1, 60)
    end = day_start + DAY
    while t < end:
        minutes = rng.choice([30, 30, 45, 60, 60, 60, 90, 120])
        stop = min(end, t + minutes * 60)
        title, desc = rng.choice(shows)
        episode += 1
        out.append((t, stop, title, "%s Episode %d." % (desc, episode)))
        t = stop
    return out


def window(now=None):
    """Start of the day CATCHUP_DAYS back and end of the day WEEK days ahead, UTC."""
    now = int(time.time() if now is None else now)
    today = now - now % DAY
    return today - CATCHUP_DAYS * DAY, today + (WEEK + 1) * DAY


def xmltv(channels, logo_url, now=None):
    """The whole guide as bytes."""
    first, last = window(now)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n',
             '<tv generator-info-name="Kelora demo provider">\n']
    for c in channels:
        parts.append('  <channel id=%s><display-name>%s</display-name><icon src=%s/></channel>\n'
                     % (quoteattr(c["epg_channel_id"]), escape(c["name"]), quoteattr(logo_url(c))))
    for c in channels:
        cid = quoteattr(c["epg_channel_id"])
        for day in range(first, last, DAY):
            for start, stop, title, desc in day_programmes(c, day):
                parts.append('  <programme start="%s" stop="%s" channel=%s><title lang="en">%s</title>'
                             '<desc lang="en">%s</desc></programme>\n'
                             % (_fmt(start), _fmt(stop), cid, escape(title), escape(desc)))
    parts.append("</tv>\n")
    return "".join(parts).encode("utf-8")
