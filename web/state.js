// The character's behaviour model. `Personality` takes the foreground string, one update per animation
// frame and the discrete input calls between frames, and writes a record of plain public fields that the
// renderer and the particle effects read. It touches no DOM; the only page-global it reads is the
// development object `glimraForce`, which may be absent.

export const TAU = Math.PI * 2;

// One 60 Hz frame, the unit in which every easing rate is given.
const FRAME_MS = 1000 / 60;

// Moves `current` toward `target` by the share `rate` of the remaining distance per 60 Hz frame, so the
// motion is the same whatever the frame rate; with dt 0 nothing moves.
export function approach(current, target, rate, dt) {
  const k = 1 - Math.pow(1 - rate, dt / FRAME_MS);
  return current + (target - current) * k;
}

export function clamp01(v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Plain `in` would also find inherited names such as "constructor"; the tables are looked up with names
// that come from outside.
function has(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key);
}

function deepFreeze(value) {
  if (value !== null && typeof value === 'object') {
    for (const member of Object.values(value)) deepFreeze(member);
    Object.freeze(value);
  }
  return value;
}

// ---------------------------------------------------------------------------------------------------------
// Age stages

// `from` is the first local hour of each stage; the rows stand in the order of the day from the morning.
export const AGE_STAGES = deepFreeze([
  { name: 'baby', from: 6, restLid: 0.0, whiteBrows: false, glasses: 'none', cane: false, baby: true, wrinkles: false, slow: 1, hunched: false, bags: false },
  { name: 'adult', from: 12, restLid: 0.05, whiteBrows: false, glasses: 'reading', cane: false, baby: false, wrinkles: false, slow: 1, hunched: false, bags: false },
  { name: 'mature', from: 18, restLid: 0.2, whiteBrows: false, glasses: 'reading', cane: false, baby: false, wrinkles: true, slow: 1, hunched: false, bags: false },
  { name: 'old', from: 22, restLid: 0.42, whiteBrows: true, glasses: 'reading', cane: true, baby: false, wrinkles: true, slow: 1.6, hunched: false, bags: false },
  { name: 'very-tired', from: 23, restLid: 0.52, whiteBrows: true, glasses: 'reading', cane: true, baby: false, wrinkles: true, slow: 2.8, hunched: false, bags: true },
  { name: 'grandpa', from: 0, restLid: 0.58, whiteBrows: true, glasses: 'reading', cane: true, baby: false, wrinkles: true, slow: 4.5, hunched: true, bags: true },
]);

const STAGE_BY_NAME = new Map(AGE_STAGES.map((s) => [s.name, s]));

// The hour that a stage forced through the development object stands for.
export const STAGE_HOURS = Object.freeze({
  baby: 7,
  adult: 13,
  mature: 19,
  old: 22,
  'very-tired': 23,
  grandpa: 2,
});

export function stageForHour(hour) {
  if (hour >= 6 && hour < 12) return 'baby';
  if (hour >= 12 && hour < 18) return 'adult';
  if (hour >= 18 && hour < 22) return 'mature';
  if (hour === 22) return 'old';
  if (hour === 23) return 'very-tired';
  return 'grandpa';
}

// ---------------------------------------------------------------------------------------------------------
// Context classification

// Names of native applications, matched against the start of the foreground string, which begins with the
// frontmost application's name. A browser's string begins with the browser's own name and never matches
// these. The first list with a match wins.
export const APP_NAME_CONTEXTS = deepFreeze([
  ['coding', [
    'code', 'cursor', 'kiro', 'antigravity', 'electron', 'windsurf', 'trae', 'void', 'zed', 'fleet', 'positron',
    'nova', 'pulsar', 'atom', 'brackets', 'textmate', 'bbedit', 'coderunner', 'xcode', 'visual studio',
    'android studio', 'sublime text', 'intellij idea', 'pycharm', 'webstorm', 'goland', 'rubymine', 'clion',
    'phpstorm', 'rider', 'datagrip', 'appcode', 'rustrover', 'aqua', 'dataspell', 'rstudio', 'spyder', 'eclipse',
    'netbeans', 'qt creator', 'lapce', 'helix', 'geany', 'onivim', 'github desktop', 'sourcetree', 'tower', 'fork',
    'gitkraken', 'terminal', 'iterm', 'iterm2', 'ghostty', 'warp', 'alacritty', 'kitty', 'wezterm', 'hyper',
    'tabby', 'rio', 'neovim', 'nvim', 'macvim', 'vim', 'emacs',
  ]],
  ['calculator', ['calculator', 'pcalc', 'soulver', 'calca', 'numi', 'calcbot']],
  ['calendar', ['calendar', 'fantastical', 'busycal', 'cron', 'amie', 'morgen']],
  ['typing', [
    'textedit', 'pages', 'notes', 'notion', 'obsidian', 'bear', 'ulysses', 'ia writer', 'typora', 'scrivener',
    'drafts', 'craft', 'logseq', 'joplin', 'evernote', 'microsoft word', 'bike', 'nota', 'roam',
  ]],
  ['email', [
    'mail', 'spark', 'airmail', 'mimestream', 'canary mail', 'microsoft outlook', 'outlook', 'thunderbird',
    'proton mail', 'newton',
  ]],
  ['music', ['music', 'spotify', 'cider', 'tidal', 'deezer']],
  ['video', ['tv', 'quicktime player', 'vlc', 'iina', 'mpv', 'infuse', 'elmedia']],
  ['chatting', [
    'messages', 'discord', 'slack', 'telegram', 'whatsapp', 'signal', 'messenger', 'element', 'wechat', 'viber',
    'skype',
  ]],
  // "zoom.us" is the name under which the Zoom client runs.
  ['meet', ['facetime', 'zoom', 'webex', 'microsoft teams', 'zoom.us']],
  // "battle.net" is Blizzard's game launcher.
  ['gaming', [
    'steam', 'epic games', 'gog galaxy', 'ea app', 'riot client', 'league of legends', 'minecraft', 'roblox',
    'battle.net',
  ]],
  ['maps', ['maps']],
]);

// Keywords found anywhere in the foreground string, which ends with the tab's address. The lists stand
// most specific first and the first list with a match wins. Blanks, dashes and brackets are part of a
// keyword.
export const CONTEXT_KEYWORDS = deepFreeze([
  ['success', [
    'payment successful', 'payment success', 'payment complete', 'payment received', 'order confirmed',
    'order placed', 'order placed successfully', 'thank you for your order', 'booking confirmed', 'ticket booked',
    'purchase complete', 'your order is confirmed', 'transaction successful', 'transaction complete', 'receipt',
  ]],
  ['checkout', [
    'checkout', 'check out', 'order summary', 'place order', 'review your order', 'secure checkout',
    'shopping bag', 'shopping cart', 'your cart', 'my cart', 'view cart', 'cart (', 'cart -', 'payment method',
    'payment details', 'billing', 'proceed to pay', 'proceed to payment', 'proceed to checkout', 'proceed to buy',
    'complete purchase', 'complete your purchase', 'confirm and pay', 'confirm & pay', 'pay now', 'order total',
    'subtotal', 'card number', 'cvv', 'shipping address', 'delivery address', 'buy now',
    '/checkout', '/cart', '/gp/cart', '/placeorder', '/order-summary', '/payment', '/billing', '/buy',
  ]],
  ['nsfw', [
    'onlyfans', 'pornhub', 'xvideos', 'xhamster', 'redtube', 'xnxx', 'youporn', 'spankbang', 'brazzers',
    'chaturbate', 'stripchat', 'fansly', 'manyvids', 'nsfw',
  ]],
  ['dating', [
    'tinder', 'hinge', 'bumble', 'okcupid', 'grindr', 'plenty of fish', 'badoo', 'coffee meets bagel', 'happn',
    'feeld', 'jeevansathi', 'bharat matrimony', 'bharatmatrimony', 'trulymadly', 'truly madly', 'quack quack',
    'aisle',
    'match.com', 'pof.com', 'rayatheapp.com', 'shaadi.com',
  ]],
  ['instagram', ['instagram']],
  ['linkedin', ['linkedin']],
  ['meet', [
    'zoom meeting', 'google meet', 'microsoft teams', 'teams meeting', 'webex', 'whereby', 'gotomeeting',
    'bluejeans', 'jitsi', '- meet -',
    'zoom.us', 'meet.google',
  ]],
  ['banking', [
    'chase', 'bank of america', 'wells fargo', 'citibank', 'capital one', 'us bank', 'u.s. bank', 'td bank',
    'truist', 'ally bank', 'barclays', 'hsbc', 'santander', 'navy federal', 'usaa', 'sofi', 'regions bank',
    'fifth third', 'huntington', 'citizens bank', 'key bank', 'comerica', 'american express', 'amex',
    'deutsche bank', 'standard chartered', 'rbc royal', 'scotiabank', 'commonwealth bank', 'natwest',
    'lloyds bank', 'monzo', 'revolut', 'n26', 'nubank', 'credit union', 'state bank of india', 'onlinesbi', 'yono',
    'hdfc bank', 'hdfc', 'icici bank', 'icici', 'axis bank', 'kotak', 'punjab national', 'bank of baroda',
    'canara bank', 'union bank of india', 'idbi', 'yes bank', 'indusind', 'federal bank', 'idfc first',
    'bandhan bank', 'rbl bank', 'au small finance', 'bank of india', 'central bank of india', 'indian bank',
    'uco bank', 'indian overseas bank', 'south indian bank', 'karur vysya', 'city union bank', 'imobile',
    'fidelity', 'vanguard', 'charles schwab', 'robinhood', 'coinbase', 'kraken', 'binance', 'e*trade', 'etrade',
    'paypal', 'venmo', 'cash app', 'zelle', 'google pay', 'paytm', 'phonepe', 'razorpay', 'groww', 'zerodha',
    'upstox', 'angel one', 'et money', 'mobikwik', 'freecharge', 'jupiter money', 'fi money', '5paisa',
    'icici direct', 'hdfc securities', 'kotak securities', 'brokerage', 'online banking', 'net banking',
    'netbanking', 'internet banking', '- banking', 'account summary', 'account balance', 'routing number', 'ifsc',
    'beneficiary', 'fund transfer', 'wire transfer', 'transfer funds', 'bill pay', 'mini statement',
    'account statement', 'my accounts', 'passbook',
    'citi.com', 'wise.com', 'kite.zerodha',
  ]],
  ['form', [
    'typeform', 'google forms', 'microsoft forms', 'surveymonkey', 'jotform', 'formstack', 'cognito forms',
    'wufoo', '- survey', '- form', 'questionnaire', 'feedback form', 'registration form', 'application form',
    'sign up', 'create account',
    'forms.gle', 'tally.so',
  ]],
  ['food', [
    'doordash', 'uber eats', 'ubereats', 'grubhub', 'instacart', 'seamless', 'postmates', 'caviar', 'chownow',
    'skipthedishes', 'menulog', 'glovo', 'rappi', 'swiggy', 'zomato', 'deliveroo', 'just eat', 'foodpanda',
    'talabat', 'blinkit', 'bigbasket', 'zepto', 'dunzo', 'magicpin', 'dineout', 'eatstreet',
  ]],
  ['maps', [
    'google maps', 'apple maps', '- maps', 'openstreetmap', 'waze', 'mapquest', 'bing maps', 'here wego',
    'citymapper', 'mapmyindia', 'mappls', 'rome2rio', 'directions to',
    'maps.google',
  ]],
  ['calendar', [
    'google calendar', 'outlook calendar', 'fantastical', 'calendly', 'proton calendar', 'zoho calendar', 'teamup',
    '- calendar',
    'calendar.google',
  ]],
  ['wiki', ['wikipedia', '- wiki', 'fandom', 'britannica', 'wikihow', 'wiktionary', 'wikimedia']],
  ['news', [
    'bbc', 'cnn', 'the new york times', 'nytimes', 'the guardian', 'reuters', 'techcrunch', 'the verge', 'ap news',
    'washington post', 'wall street journal', 'wsj', 'bloomberg', 'fox news', 'nbc news', 'cbs news', 'abc news',
    'usa today', 'los angeles times', 'financial times', 'the economist', 'politico', 'axios', 'cnbc', 'forbes',
    'npr', 'al jazeera', 'times of india', 'timesofindia', 'the hindu', 'hindustan times', 'ndtv',
    'indian express', 'india today', 'economic times', 'business standard', 'livemint', 'news18', 'zee news',
    'republic world', 'the print', 'firstpost', 'deccan herald', '- news', 'breaking news',
    'scroll.in',
  ]],
  ['email', [
    'gmail', 'inbox (', 'yahoo mail', 'proton mail', 'protonmail', 'fastmail', 'zoho mail', 'rediffmail',
    'icloud mail', 'gmx mail', 'aol mail', 'tutanota', '- mail',
    'outlook.live.com', 'outlook.office', 'hey.com',
  ]],
  ['search', [
    'google search', '- google search', '- bing', 'duckduckgo', 'yahoo search', 'ecosia', 'startpage',
    'brave search', 'yandex', 'baidu', 'qwant', '- search', 'search results',
    'google.com/search', 'bing.com/search',
  ]],
  ['shopping', [
    'amazon', 'ebay', 'etsy', 'shopify', 'aliexpress', 'walmart', 'target', 'best buy', 'flipkart',
    'online shopping site for mobiles', 'myntra', 'ajio', 'meesho', 'snapdeal', 'nykaa', 'tata cliq', 'tatacliq',
    'jiomart', 'reliance digital', 'croma', 'firstcry', 'pepperfry', 'urban ladder', 'lenskart', 'purplle',
    'limeroad', 'snitch', 'bewakoof', 'pharmeasy', '1mg', 'shein', 'temu', 'alibaba', 'rakuten', 'mercado libre',
    'mercadolibre', 'lazada', 'shopee', 'zalando', 'asos', 'wayfair', 'newegg', 'costco', 'ikea', 'argos',
    'nordstrom', 'macys', 'home depot', 'lowes', 'banggood', 'overstock', 'chewy', 'sephora', 'decathlon',
    'add to cart', 'add to bag', 'add to basket', 'wishlist', '- shop',
  ]],
  ['video', [
    'youtube', 'netflix', 'hulu', 'vimeo', 'disney+', 'disneyplus', 'hbo max', 'max -', 'prime video', 'peacock',
    'crunchyroll', 'hotstar', 'jiocinema', 'jio cinema', 'sonyliv', 'zee5', 'voot', 'mx player', 'apple tv+',
    'paramount+', 'discovery+', 'youtube tv', 'dailymotion', 'rumble', 'bilibili', 'tubi', 'plex', 'mubi',
    '- watch',
  ]],
  ['music', [
    'spotify', 'apple music', 'amazon music', 'soundcloud', 'bandcamp', 'tidal', 'pandora', 'youtube music',
    'deezer', 'gaana', 'jiosaavn', 'saavn', 'wynk', 'hungama', 'iheartradio', 'audiomack', 'qobuz', '- music',
    'music.youtube', 'last.fm',
  ]],
  ['gaming', [
    'twitch', 'steam', 'epic games', 'roblox', 'game pass', 'xbox', 'playstation', 'gog galaxy', 'ubisoft connect',
    'ea app', 'riot games', 'league of legends', 'valorant', 'minecraft', 'fortnite', 'genshin', 'call of duty',
    'nintendo', 'ign', 'gamespot', 'miniclip', 'crazygames', 'lichess', 'dream11', '- game',
    'battle.net', 'itch.io', 'chess.com',
  ]],
  ['social', [
    'reddit', 'twitter', ' / x', ' r/', '— reddit', '- reddit', 'mastodon', 'threads', 'bluesky', 'facebook',
    'tiktok', 'tumblr', 'pinterest', 'snapchat', 'quora', '9gag', 'imgur', 'weibo', 'sharechat',
    'x.com', 'vk.com',
  ]],
  ['chatting', [
    'discord', 'whatsapp', 'slack', 'telegram', 'messenger', 'imessage', 'messages', 'signal', 'wechat', 'viber',
    'skype', 'google chat', 'hangouts', 'mattermost', '- chat',
    'rocket.chat',
  ]],
  ['coding', [
    'visual studio code', 'vscode', 'bitbucket', 'stack overflow', 'stackoverflow', 'stack exchange', 'replit',
    'codesandbox', 'codepen', 'stackblitz', 'leetcode', 'hackerrank', 'codewars', 'codeforces', 'codechef',
    'hackerearth', 'jsfiddle', 'geeksforgeeks', 'w3schools', 'mdn web docs', 'hashnode', 'kaggle', 'jupyter',
    'google colab', 'docker hub', 'vercel', 'netlify', 'heroku', 'azure portal', 'firebase', 'supabase',
    'mongodb atlas', 'antigravity', 'kiro', 'intellij', 'pycharm', 'webstorm', 'goland', 'rubymine', 'phpstorm',
    'datagrip', 'jetbrains', 'android studio', 'sublime text', 'xcode', 'rstudio', 'qt creator',
    'github.com', 'gitlab.com', 'glitch.com', 'npmjs.com', 'pypi.org', 'crates.io', 'dev.to', 'repl.it',
    'developer.mozilla', 'colab.research.google', 'console.aws.amazon', 'console.cloud.google',
    'localhost:', '127.0.0.1',
  ]],
  ['typing', [
    'google docs', 'microsoft word', '- word', 'notion', 'textedit', '- pages', 'compose', 'obsidian', 'scrivener',
    'overleaf', 'google keep', 'evernote', 'zoho writer', 'dropbox paper', 'confluence', 'quip', 'roam research',
    'grammarly', 'notes',
  ]],
]);

// Words that make the character flinch now and then, whatever the context.
export const FLINCH_KEYWORDS = Object.freeze(['trash', 'delete', 'move to bin', 'recycle bin', 'empty trash']);

// Contexts whose held object moves on its own, so the generic fidget bob leaves them alone.
export const CUSTOM_ACTION_CTX = new Set([
  'coding', 'social', 'video', 'maps', 'news', 'instagram', 'calendar', 'calculator', 'search', 'form', 'nsfw',
  'checkout',
]);

// The application name matches when the string is the name itself or begins with it and one blank.
export function matchesAppName(title, name) {
  return title === name || title.startsWith(name + ' ');
}

// The host names among the keywords. A plain substring test would find "x.com" in "fedex.com", so these
// match only as a whole host: at the start of the string, after "://", a blank or a dot (a subdomain, "www."
// among them), and before the end, a blank or what may follow a host in an address. The names given
// without their top-level domain match as a host's leading labels, before a dot. An entry that ends with
// ":" or holds a path carries its own end.
export const HOST_KEYWORDS = Object.freeze(new Set([
  'match.com', 'pof.com', 'rayatheapp.com', 'shaadi.com', 'zoom.us', 'citi.com', 'wise.com', 'forms.gle',
  'tally.so', 'scroll.in', 'outlook.live.com', 'hey.com', 'google.com/search', 'bing.com/search', 'last.fm',
  'battle.net', 'itch.io', 'chess.com', 'x.com', 'vk.com', 'github.com', 'gitlab.com', 'glitch.com', 'npmjs.com',
  'pypi.org', 'crates.io', 'dev.to', 'repl.it', 'localhost:', '127.0.0.1',
]));
export const HOST_KEYWORDS_WITHOUT_TLD = Object.freeze(new Set([
  'meet.google', 'kite.zerodha', 'maps.google', 'calendar.google', 'outlook.office', 'music.youtube',
  'developer.mozilla', 'colab.research.google', 'console.aws.amazon', 'console.cloud.google',
]));

const HOST_END = new Set(['/', ':', '?', '#', ' ']);

function hostStartsAt(t, i) {
  return i === 0 || t[i - 1] === '.' || t[i - 1] === ' ' || t.startsWith('://', i - 3);
}

function hostEndsAt(t, end, name, withoutTld) {
  if (withoutTld) return t[end] === '.';
  return end === t.length || name.endsWith(':') || HOST_END.has(t[end]);
}

function containsHost(t, name, withoutTld = false) {
  for (let i = t.indexOf(name); i !== -1; i = t.indexOf(name, i + 1)) {
    if (hostStartsAt(t, i) && hostEndsAt(t, i + name.length, name, withoutTld)) return true;
  }
  return false;
}

// A keyword matches anywhere in the foreground string, a host name only as a host.
export function matchesKeyword(t, keyword) {
  if (HOST_KEYWORDS.has(keyword)) return containsHost(t, keyword);
  if (HOST_KEYWORDS_WITHOUT_TLD.has(keyword)) return containsHost(t, keyword, true);
  return t.includes(keyword);
}

// Sorts a lower-cased foreground string into one of the page contexts.
export function classifyContext(t) {
  if (!t) return 'idle';
  for (const [context, names] of APP_NAME_CONTEXTS) {
    for (const name of names) if (matchesAppName(t, name)) return context;
  }
  for (const [context, keywords] of CONTEXT_KEYWORDS) {
    for (const keyword of keywords) if (matchesKeyword(t, keyword)) return context;
  }
  return 'idle';
}

// ---------------------------------------------------------------------------------------------------------
// One-shot events

export const EVENT_DUR = Object.freeze({
  success: 3000,
  downloadcomplete: 2000,
  blanket: 2600,
  awe: 2200,
  print: 1600,
  screenshot: 950,
  fistpump: 950,
  spark: 1300,
  volmax: 2000,
  notif: 950,
  drop: 600,
  paste: 600,
  copy: 650,
  undo: 800,
  highlight: 750,
  rightclick: 1800,
  dblclick: 480,
  click: 300,
  fastscroll: 700,
  zoomin: 700,
  zoomout: 700,
  newwindow: 1000,
  // The coffee sip of the "coding" context; it has no pose or priority of its own.
  __sip: 2000,
});

// null: the event changes only the eyes and leaves the hands to the other rules.
export const EVENT_POSE = Object.freeze({
  success: 'confetti-throw',
  downloadcomplete: 'celebrate',
  blanket: 'blanket',
  awe: 'awe-spread',
  print: 'print-present',
  screenshot: 'camera',
  fistpump: 'fist-pump',
  spark: 'lightning',
  volmax: 'ears-cover',
  notif: 'chest-hand',
  drop: 'drop-release',
  paste: 'paper-slap',
  copy: 'paper-grab',
  undo: 'wave',
  highlight: 'highlighter',
  rightclick: 'menu-card',
  dblclick: 'head-pat',
  click: 'head-pat',
  fastscroll: 'grip-sides',
  zoomin: null,
  zoomout: null,
  newwindow: null,
});

// The order in which running events claim the hands, highest first.
export const EVENT_PRIORITY = Object.freeze([
  'success', 'downloadcomplete', 'blanket', 'awe', 'print', 'screenshot', 'fistpump', 'spark', 'volmax', 'notif',
  'drop', 'paste', 'copy', 'undo', 'highlight', 'rightclick', 'dblclick', 'click', 'fastscroll', 'zoomin',
  'zoomout', 'newwindow',
]);

const HELD_FLAGS = Object.freeze([
  'moving', 'scrolling', 'typing', 'mouseDown', 'dragging', 'fileDragging', 'lowBattery', 'highCpu', 'muted',
  'downloading',
]);

// The start-up sequence: the arms are in after ARM_IN and out again at ARM_OUT, the last second easing out.
const ARM_IN = 700;
const ARM_OUT = 5000;
const ARM_FADE_FROM = ARM_OUT - 1000;

// The longest intro a context plays when it comes to the front.
const CONTEXT_INTRO_MS = 3000;

function loopPhase(timer, period) {
  return (timer % period) / period;
}

// ---------------------------------------------------------------------------------------------------------
// Frame targets

// The targets one update gathers before it eases the outputs toward them. One instance per model is
// reset at every update, so a frame allocates nothing.
class FrameTargets {
  reset(stage) {
    this.tWide = 0;
    this.tSquint = 0;
    this.tSun = 0;
    this.t3D = 0;
    this.tRead = stage.glasses === 'reading' ? 1 : 0;
    this.tMouth = 0;
    this.tSweat = 0;
    this.tBaby = stage.baby ? 1 : 0;
    this.tWrinkles = stage.wrinkles ? 1 : 0;
    this.tBags = stage.bags ? 1 : 0;
    this.tHunched = stage.hunched ? 1 : 0;
    this.tBlush = 0;
    this.tPale = 0;
    this.tTie = 0;
    this.tHeadphones = 0;
    this.restLid = stage.restLid;
    this.slowMult = stage.slow;
    this.lookX = 0;
    this.lookY = 0;
    this.leanScale = 0;
    this.dartPhase = null;
    this.winkR = 0;
    this.eyeRoll = 0;
    this.pageProp = null;
    this.pagePropHands = 0;
    this.tBob = 0;
    this.idlePose = null;
    this.startupPose = null;
    this.startupHands = 0;
    this.startupActive = false;
    this.heldPose = null;
    this.heldHands = 0;
    this.heldPhase = null;
    this.moving = false;
    this.sipping = false;
  }
}

function holdProp(f, name) {
  f.pageProp = name;
  f.pagePropHands = 1;
}

// What each page context does in a frame: its page prop, its targets and its timed behaviour. `m` is the
// model, `f` the frame's targets. "idle" has no row: its idle tiers run later in the frame.
const CONTEXT_REACTIONS = new Map([
  ['shopping', (m, f) => {
    holdProp(f, 'basket');
    f.tWide = 0.2;
  }],
  ['checkout', (m, f, dt) => {
    holdProp(f, 'wallet');
    f.tWide = 0.4;
    f.tSweat = 0.5;
    // The twitch timers advance only here, so they carry over from one visit of the context to the next.
    m._twitchCooldown -= dt;
    if (!f.moving && m._twitchCooldown <= 0 && !m._twitchActive) {
      m._twitchActive = true;
      m._twitchMs = 220;
      m._twitchCooldown = 10000;
    }
    if (m._twitchActive) {
      m._twitchMs -= dt;
      if (m._twitchMs <= 0) m._twitchActive = false;
    }
  }],
  ['success', (m) => {
    if (!m._oneShotDone) {
      m.fireEvent('success');
      m._oneShotDone = true;
    }
  }],
  ['video', (m, f) => {
    f.t3D = 1;
    f.tSquint = 0.3;
    f.lookX *= 0.3;
    f.lookY *= 0.3;
    if (!m._oneShotDone) {
      holdProp(f, 'glasses-place');
      if (m._contextTimer > 1600) m._oneShotDone = true;
    } else if (!f.moving && m._idleRepeatTimer > 18000) {
      holdProp(f, 'glasses-place');
      if (m._idleRepeatTimer > 19200) m._idleRepeatTimer = 0;
    }
  }],
  ['music', (m, f, dt, input) => {
    f.tHeadphones = 1;
    f.tSquint = 0.18;
    f.lookX = Math.sin(input.now * 0.00065) * 0.7;
    m.playingMusic = true;
  }],
  ['gaming', (m, f) => {
    holdProp(f, 'controller');
    f.tWide = 0.3;
    f.tSquint = 0.15;
  }],
  ['social', (m, f) => {
    holdProp(f, 'popcorn');
    f.tWide = 0.15;
    const next = m._oneShotDone ? 10000 : 4000;
    if (!f.moving && m._idleRepeatTimer > next) {
      const e = clamp01((m._idleRepeatTimer - next) / 1200);
      m.propPhase = e;
      f.tMouth = Math.sin(e * Math.PI) * 0.85;
      if (e >= 1) {
        m._idleRepeatTimer = 0;
        m._oneShotDone = true;
      }
    } else {
      m.propPhase = 0;
    }
  }],
  ['banking', (m, f) => {
    holdProp(f, 'briefcase');
  }],
  ['search', (m, f) => {
    f.pageProp = 'scan';
    if (!m._oneShotDone) {
      f.pagePropHands = 1;
      if (m._contextTimer > 2200) m._oneShotDone = true;
    } else if (m._idleRepeatTimer > 20000) {
      f.pagePropHands = 1;
      if (m._idleRepeatTimer > 22200) m._idleRepeatTimer = 0;
    } else {
      f.pagePropHands = 0;
    }
  }],
  ['email', (m, f) => {
    holdProp(f, 'envelope');
  }],
  ['news', (m, f, dt) => {
    holdProp(f, 'newspaper');
    // While moving the gaze follows the motion and both reading timers stand still.
    if (f.moving) return;
    if (m._readMs > 0) {
      m._readMs -= dt;
      const p = 1 - m._readMs / 2000;
      f.lookX = (((2 * p) % 1) - 0.5) * 1.2;
      f.lookY = 0.5;
      if (m._readMs <= 0) m._readCooldown = 10000;
    } else {
      f.lookY = 0.32;
      m._readCooldown -= dt;
      if (m._readCooldown <= 0) m._readMs = 2000;
    }
  }],
  ['wiki', (m, f) => {
    f.tRead = 1;
    if (!m._oneShotDone) {
      holdProp(f, 'glasses-place');
      if (m._contextTimer > 1800) m._oneShotDone = true;
    }
  }],
  ['maps', (m, f) => {
    holdProp(f, 'compass');
    if (!f.moving && m._idleRepeatTimer > 15000) {
      const e = clamp01((m._idleRepeatTimer - 15000) / 1800);
      f.lookX = Math.sin(e * TAU) * 0.75;
      f.lookY = 0.15;
      if (e >= 1) m._idleRepeatTimer = 0;
    }
  }],
  ['calendar', (m, f, dt) => {
    holdProp(f, 'clipboard');
    if (!m._oneShotDone) {
      m._propPhaseTimer += dt;
      m.propPhase = clamp01(m._propPhaseTimer / 1800);
      if (m._contextTimer > 1800) m._oneShotDone = true;
    }
  }],
  ['food', (m, f, dt) => {
    if (!m._oneShotDone) {
      holdProp(f, 'belly-thumbs');
      m._propPhaseTimer += dt;
      m.propPhase = loopPhase(m._propPhaseTimer, 1100);
      if (m._contextTimer > 2200) m._oneShotDone = true;
    }
  }],
  ['dating', (m, f) => {
    f.tBlush = 0.7;
    if (!m._oneShotDone) {
      holdProp(f, 'cover-eyes');
      if (m._contextTimer > 3000) m._oneShotDone = true;
    }
  }],
  ['nsfw', (m, f, dt) => {
    holdProp(f, 'cover-eyes');
    f.tBlush = 1;
    if (!f.moving) m._propPhaseTimer += dt;
    m.propPhase = loopPhase(m._propPhaseTimer, 15000);
  }],
  ['linkedin', (m, f, dt) => {
    f.tTie = 1;
    blazerIntro(m, f, dt);
  }],
  ['instagram', (m, f, dt) => {
    holdProp(f, 'camera');
    if (!m._oneShotDone) {
      m._propPhaseTimer += dt;
      m.propPhase = loopPhase(m._propPhaseTimer, 1800);
      if (m._contextTimer > 1800) m._oneShotDone = true;
    }
    if (!f.moving && m._idleRepeatTimer > 25000) {
      m._propPhaseTimer = 0;
      m.propPhase = 0;
      m._idleRepeatTimer = 0;
    }
  }],
  ['meet', (m, f, dt) => {
    f.tWide = 0.6;
    f.tTie = 1;
    blazerIntro(m, f, dt);
  }],
  ['form', (m, f, dt) => {
    holdProp(f, 'pen');
    let scribbling = false;
    if (!m._oneShotDone) {
      scribbling = true;
      if (m._contextTimer > 1400) m._oneShotDone = true;
    } else if (!f.moving && m._idleRepeatTimer > 20000) {
      scribbling = true;
      if (m._idleRepeatTimer > 21400) m._idleRepeatTimer = 0;
    }
    if (scribbling) {
      m._propPhaseTimer += dt;
      m.propPhase = loopPhase(m._propPhaseTimer, 1400);
    } else {
      m.propPhase = 0;
    }
  }],
  ['chatting', (m, f) => {
    f.tSquint = 0.25;
  }],
  ['coding', (m, f) => {
    holdProp(f, 'coffee-pen');
    f.tSquint = 0.25;
    const next = m._oneShotDone ? 10000 : 4000;
    if (!f.moving && m._idleRepeatTimer > next) {
      m.fireEvent('__sip');
      m._idleRepeatTimer = 0;
      m._oneShotDone = true;
    }
  }],
  ['calculator', (m, f, dt) => {
    holdProp(f, 'calculator');
    f.tSquint = 0.35;
    if (!f.moving) m._propPhaseTimer += dt;
    m.propPhase = loopPhase(m._propPhaseTimer, 1400);
  }],
  ['typing', (m, f) => {
    f.tSquint = 0.7;
    f.tSweat = m._speed < 0.02 ? 0.4 : 0;
  }],
]);

// "linkedin" and "meet" put on a blazer during their intro.
function blazerIntro(m, f, dt) {
  if (m._oneShotDone) return;
  holdProp(f, 'blazer');
  m._propPhaseTimer += dt;
  m.propPhase = loopPhase(m._propPhaseTimer, 1000);
  if (m._contextTimer > 2000) m._oneShotDone = true;
}

// The development object's forced looks.
function forceTargets(force, f) {
  if (force.bags) f.tBags = 1;
  if (force.wrinkles) f.tWrinkles = 1;
  if (force.babyEyes) f.tBaby = 1;
  if (force.hunched) f.tHunched = 1;
  if (force.blush) f.tBlush = 1;
  if (force.pale) f.tPale = 1;
  if (force.tie) f.tTie = 1;
  if (force.headphones) f.tHeadphones = 1;
  if (force.forceSun) f.tSun = 1;
  if (force.force3D) f.t3D = 1;
  if (force.forceRead) f.tRead = 1;
  if (force.slowBlink) f.slowMult = 4;
}

// ---------------------------------------------------------------------------------------------------------
// The model

export class Personality {
  // `now` gives the wall clock whose local hour sets the age stage, `random` the uniform numbers in [0, 1);
  // both exist so that tests can fix them.
  constructor({ now = () => new Date(), random = Math.random } = {}) {
    this._clock = now;
    this._random = random;

    // The model record.
    this.scale = 1.35;
    this.lookX = 0;
    this.lookY = 0;
    this.openL = 1;
    this.openR = 1;
    this.wide = 0;
    this.squint = 0;
    this.glassesRead = 0;
    this.glassesSun = 0;
    this.glasses3D = 0;
    this.browWhite = 0;
    this.cane = 0;
    this.mouthOpen = 0;
    this.sweat = 0;
    this.babyEyes = 0;
    this.wrinkles = 0;
    this.darkBags = 0;
    this.hunched = 0;
    this.blush = 0;
    this.pale = 0;
    this.tie = 0;
    this.headphones = 0;
    this.handsOut = 0;
    this.prop = null;
    this.propPhase = 0;
    this.propAnim = 0;
    this.punchDouble = false;
    this.handDX = 0;
    this.handDY = 0;
    this.propBob = 0;
    this.screenshotFlash = 0;
    this.sleeping = false;
    this.playingMusic = false;
    this.moving = false;
    this.throwingConfetti = false;
    this.celebrating = false;
    this.notifPop = 0;
    this.context = 'idle';
    this.stageName = 'baby';
    this.held = {};
    for (const flag of HELD_FLAGS) this.held[flag] = false;

    // Internal state.
    this._idleMs = 0;
    this._speed = 0;
    this._blinkTimer = 4000 + this._random() * 4000;
    this._blinking = 0;
    this._wanderPhase = this._random() * TAU;
    this._flinchMs = 0;
    this._flinchCooldown = 0;
    this._flinchHot = false;
    this._prevContext = null;
    this._contextTimer = 0;
    this._oneShotDone = false;
    this._idleRepeatTimer = 0;
    this._propPhaseTimer = 0;
    this._twitchCooldown = 10000;
    this._twitchActive = false;
    this._twitchMs = 0;
    this._startupTimer = 0;
    this._startupDone = false;
    this._ev = new Map();
    this._scrollMs = 0;
    this._typingMs = 0;
    this._scrollBurstMs = 0;
    this._scrollCount = 0;
    this._fidgetCooldown = 8000 + this._random() * 4000;
    this._fidgetMs = 0;
    this._readCooldown = 4000;
    this._readMs = 0;

    this._frame = new FrameTargets();
  }

  _nextBlink(slowMult) {
    return (4000 + this._random() * 4000) * slowMult;
  }

  // Whether a reaction runs: a one-shot event, the start-up sequence, a flash or pop still fading, a flinch or
  // twitch, motion or input being given, or the first seconds in a new context (its intro). The lasting looks
  // (blinks, iris wander, breathing, fidgets, sleep, a context's prop) are no reaction.
  get reacting() {
    const h = this.held;
    return (
      this._ev.size > 0 ||
      !this._startupDone ||
      this.screenshotFlash > 0 ||
      this.notifPop > 0 ||
      this._flinchMs > 0 ||
      this._twitchActive ||
      this.moving ||
      h.mouseDown ||
      h.dragging ||
      h.fileDragging ||
      h.scrolling ||
      h.typing ||
      this._contextTimer < CONTEXT_INTRO_MS
    );
  }

  _evActive(name) {
    return (this._ev.get(name) ?? 0) > 0;
  }

  _evProgress(name) {
    if (!has(EVENT_DUR, name)) return 0;
    const left = this._ev.get(name);
    if (left === undefined) return 1;
    return clamp01(1 - left / EVENT_DUR[name]);
  }

  // ------------------------------------------------------------------------------------------------------
  // Inputs between frames

  setTitle(title) {
    const t = title == null ? '' : String(title).toLowerCase();
    this.context = classifyContext(t);
    this._flinchHot = FLINCH_KEYWORDS.some((word) => t.includes(word));
  }

  fireEvent(name) {
    if (!has(EVENT_DUR, name)) return;
    this._ev.set(name, EVENT_DUR[name]);
    if (name === 'screenshot') this.screenshotFlash = 1;
    if (name === 'notif') this.notifPop = 1;
  }

  setHeld(name, val) {
    if (has(this.held, name)) this.held[name] = !!val;
  }

  // One scroll report; its amount plays no part. Five reports, each less than 200 ms after the one
  // before, make one fast scroll.
  onScroll(dy) {
    this._scrollMs = 400;
    this._scrollBurstMs = 200;
    this._scrollCount += 1;
    if (this._scrollCount >= 5) {
      this.fireEvent('fastscroll');
      this._scrollCount = 0;
    }
  }

  onTyping() {
    this._typingMs = 5000;
  }

  resumeFromSleep() {
    this._idleMs = 0;
    this._blinking = 0;
    this._blinkTimer = this._nextBlink(1);
  }

  // ------------------------------------------------------------------------------------------------------
  // The frame

  update(dt, input) {
    // A stalled or backward clock neither jumps the model forward nor runs it backward.
    dt = dt > 0 ? Math.min(dt, 100) : 0;
    const force = globalThis.glimraForce;
    const held = this.held;

    if (force && force.retriggerStartup) {
      this._startupDone = false;
      this._startupTimer = 0;
      this._propPhaseTimer = 0;
      force.retriggerStartup = false;
    }

    // Age stage.
    let hour = this._clock().getHours();
    if (force && has(STAGE_HOURS, force.stage)) hour = STAGE_HOURS[force.stage];
    const stage = STAGE_BY_NAME.get(stageForHour(hour));
    this.stageName = stage.name;

    // Motion and the idle clock: the moving test looks at the smoothed speed, the idle clock at this
    // frame's raw speed.
    this._speed = approach(this._speed, input.speed, 0.35, dt);
    const physicallyMoving = this._speed > 0.04;
    if (input.moved && input.speed > 0.06) this._idleMs = 0;
    else this._idleMs += dt;

    // Scroll and typing windows.
    this._scrollMs = Math.max(0, this._scrollMs - dt);
    this._typingMs = Math.max(0, this._typingMs - dt);
    this._scrollBurstMs = Math.max(0, this._scrollBurstMs - dt);
    if (this._scrollBurstMs === 0) this._scrollCount = 0;
    held.scrolling = this._scrollMs > 0;
    held.typing = this._typingMs > 0;

    const moving = physicallyMoving || held.moving;
    this.moving = moving;

    // One-shot timers.
    for (const [name, left] of this._ev) {
      if (left - dt <= 0) this._ev.delete(name);
      else this._ev.set(name, left - dt);
    }
    this.screenshotFlash = Math.max(0, this.screenshotFlash - dt / 220);
    this.notifPop = Math.max(0, this.notifPop - dt / 300);

    // Change of context. A forced context stays after the override is cleared, until the next title.
    if (force && force.context) this.context = force.context;
    const context = this.context;
    if (context !== this._prevContext) {
      this._prevContext = context;
      this._contextTimer = 0;
      this._oneShotDone = false;
      this._idleRepeatTimer = 0;
      this._propPhaseTimer = 0;
      this.propPhase = 0;
    }
    this._contextTimer += dt;
    if (!moving) this._idleRepeatTimer += dt;

    // Targets.
    const f = this._frame;
    f.reset(stage);
    f.moving = moving;
    this.sleeping = false;
    this.playingMusic = false;
    this.throwingConfetti = false;
    this.celebrating = false;

    // Gaze from motion.
    if (moving) {
      const len = Math.hypot(input.vx, input.vy) || 1;
      f.lookX = input.vx / len;
      f.lookY = input.vy / len;
    }

    const reaction = CONTEXT_REACTIONS.get(context);
    if (reaction) reaction(this, f, dt, input);

    // Sip.
    f.sipping = this._evActive('__sip');
    if (f.sipping) f.tMouth = Math.max(f.tMouth, Math.sin(this._evProgress('__sip') * Math.PI) * 0.7);

    this._fidget(f, context, moving, dt);
    if (context === 'idle' && !moving) this._idleTier(f, dt);
    if (!this._startupDone) this._startup(f, dt);
    if (this._ev.size > 0) this._eventEffects(f, input);
    this._heldStates(f, input);

    // The second half: hands, eyes and outputs.
    let evPose = null;
    let evAnim = 0;
    if (this._ev.size > 0) {
      for (const name of EVENT_PRIORITY) {
        const pose = EVENT_POSE[name];
        if (pose && this._evActive(name)) {
          evPose = pose;
          evAnim = this._evProgress(name);
          break;
        }
      }
    }

    // Hand pose: the first rule that applies.
    let pose = null;
    let hands = 0;
    let anim = 0;
    let phase = null;
    if (f.startupActive) {
      pose = f.startupPose;
      hands = f.startupHands;
      phase = this.propPhase;
    } else if (evPose) {
      pose = evPose;
      hands = 1;
      anim = evAnim;
    } else if (held.dragging || held.fileDragging) {
      pose = held.fileDragging ? 'box-carry' : 'drag-strain';
      hands = 1;
      phase = loopPhase(input.now, 900);
    } else if (held.mouseDown) {
      pose = 'grip-hold';
      hands = 1;
    } else if (moving || held.scrolling || held.typing) {
      // The pose stays while the arms ease in, so they withdraw smoothly.
      pose = 'tuck';
      hands = 0;
    } else if (f.heldPose) {
      pose = f.heldPose;
      hands = f.heldHands;
      phase = f.heldPhase;
    } else if (f.pageProp && f.pagePropHands > 0) {
      // A sip still running after leaving "coding" lifts the cup in place of the new context's prop.
      pose = f.sipping ? 'coffee-pen' : f.pageProp;
      hands = 1;
      phase = this.propPhase;
      if (f.sipping) anim = this._evProgress('__sip');
    } else if (f.idlePose) {
      pose = f.idlePose;
      hands = 1;
    } else if (context === 'idle' && this._idleMs > 5000) {
      pose = 'rest';
      hands = 0.85;
    }
    // A stage with a cane rests its hands on it when nothing else claims them.
    if (stage.cane && !moving && pose === null) {
      pose = 'rest';
      hands = 0.9;
    }

    // Hand lag: the hands trail the motion by up to 6 design units.
    const lagX = Math.min(Math.abs(input.vx) * 0.05, 1) * -Math.sign(input.vx) * 6;
    const lagY = Math.min(Math.abs(input.vy) * 0.05, 1) * -Math.sign(input.vy) * 6;
    this.handDX = approach(this.handDX, lagX, 0.35, dt);
    this.handDY = approach(this.handDY, lagY, 0.35, dt);

    // Development overrides.
    if (force) {
      if (force.prop != null) {
        pose = force.prop || null;
        hands = pose ? 1 : 0;
      }
      forceTargets(force, f);
    }

    const flinch = this._flinch(dt);
    const blink = this.sleeping ? 0 : this._blink(f.slowMult, dt);

    // Openness.
    let baseOpen = 1 - f.restLid * 0.85;
    baseOpen *= 1 - f.tSquint * 0.55;
    baseOpen *= (1 - blink) * (1 - flinch);
    baseOpen += f.tWide * (1 - baseOpen) * 0.9;
    baseOpen = clamp01(baseOpen);
    if (f.eyeRoll > 0) baseOpen = clamp01(baseOpen + f.eyeRoll * 0.1);
    if (this.sleeping) baseOpen = 0;
    const targetOpenL = context === 'checkout' && this._twitchActive ? 0 : baseOpen;
    const targetOpenR = f.winkR > 0.4 ? 0 : baseOpen;

    // Gaze overrides; the roll wins over the dart.
    if (f.dartPhase !== null) {
      f.lookX = Math.sin(f.dartPhase) * 0.9;
      f.lookY = 0;
    }
    if (f.eyeRoll > 0.1) {
      f.lookX = Math.cos(f.eyeRoll * Math.PI) * 0.6;
      f.lookY = -0.7 * f.eyeRoll;
    }

    // Outputs.
    this.punchDouble = this._evActive('dblclick');
    this.prop = pose;
    this.propAnim = anim;
    if (phase !== null) this.propPhase = phase;

    this._easeOutputs(f, stage, hands, targetOpenL, targetOpenR, dt);
    return this;
  }

  // Every output eases toward this frame's target at its own rate. (Apart from the frame above, so
  // that neither function is too large for the script engine to optimise.)
  _easeOutputs(f, stage, hands, targetOpenL, targetOpenR, dt) {
    this.handsOut = approach(this.handsOut, hands, 0.16, dt);
    this.scale = approach(this.scale, 1.35 * (1 + f.leanScale), 0.22, dt);
    this.openL = approach(this.openL, targetOpenL, this._twitchActive ? 0.75 : 0.5, dt);
    this.openR = approach(this.openR, targetOpenR, f.winkR > 0.4 ? 0.6 : 0.5, dt);
    this.wide = approach(this.wide, f.tWide, 0.25, dt);
    this.squint = approach(this.squint, f.tSquint, 0.2, dt);
    this.glassesSun = approach(this.glassesSun, f.tSun, 0.18, dt);
    this.glasses3D = approach(this.glasses3D, f.t3D, 0.18, dt);
    this.glassesRead = approach(this.glassesRead, f.tRead, 0.12, dt);
    this.browWhite = approach(this.browWhite, stage.whiteBrows ? 1 : 0, 0.05, dt);
    this.cane = approach(this.cane, stage.cane ? 1 : 0, 0.06, dt);
    this.mouthOpen = approach(this.mouthOpen, f.tMouth, 0.2, dt);
    this.sweat = approach(this.sweat, f.tSweat, 0.12, dt);
    this.lookX = approach(this.lookX, f.lookX, f.dartPhase !== null ? 0.6 : 0.25, dt);
    this.lookY = approach(this.lookY, f.lookY, 0.25, dt);
    this.babyEyes = approach(this.babyEyes, f.tBaby, 0.06, dt);
    this.wrinkles = approach(this.wrinkles, f.tWrinkles, 0.06, dt);
    this.darkBags = approach(this.darkBags, f.tBags, 0.05, dt);
    this.hunched = approach(this.hunched, f.tHunched, 0.05, dt);
    this.blush = approach(this.blush, f.tBlush, 0.08, dt);
    this.pale = approach(this.pale, f.tPale, 0.05, dt);
    this.tie = approach(this.tie, f.tTie, 0.12, dt);
    this.headphones = approach(this.headphones, f.tHeadphones, 0.16, dt);
    this.propBob = approach(this.propBob, f.tBob, 0.3, dt);
  }

  // A held prop without a movement of its own bobs now and then; the cooldown counts only frames that hold
  // one without moving, across contexts.
  _fidget(f, context, moving, dt) {
    const holdingProp = f.pageProp !== null && f.pagePropHands > 0 && !CUSTOM_ACTION_CTX.has(context);
    if (holdingProp && !moving) {
      if (this._fidgetMs > 0) {
        this._fidgetMs -= dt;
        if (this._fidgetMs <= 0) this._fidgetCooldown = 15000 + this._random() * 5000;
      } else {
        this._fidgetCooldown -= dt;
        if (this._fidgetCooldown <= 0) this._fidgetMs = 650;
      }
    } else {
      // A bob cut short leaves the cooldown spent, so it starts over at the next idle frame with a prop.
      this._fidgetMs = 0;
    }
    f.tBob = this._fidgetMs > 0 ? Math.sin((1 - this._fidgetMs / 650) * Math.PI) : 0;
  }

  // The idle tiers of the "idle" context, by the idle clock: wandering gaze, head on hands, asleep.
  _idleTier(f, dt) {
    if (this._idleMs > 30000) {
      this.sleeping = true;
      f.tMouth = 0.5;
      f.restLid = 1;
      f.idlePose = 'limp';
    } else if (this._idleMs > 10000) {
      f.idlePose = 'under-face';
      this._wanderPhase += dt * 0.0011;
      f.lookX = Math.cos(this._wanderPhase) * 0.4;
      f.lookY = 0.25;
    } else if (this._idleMs > 5000) {
      this._wanderPhase += dt * 0.0016;
      f.lookX = Math.cos(this._wanderPhase) * 0.7;
      f.lookY = Math.sin(this._wanderPhase * 0.7) * 0.5;
    }
  }

  // Tooth brushing from the first update: arms in over 700 ms, brushing until 4000 ms, arms out by 5000 ms.
  _startup(f, dt) {
    this._startupTimer += dt;
    const t = this._startupTimer;
    f.startupActive = true;
    f.startupPose = 'toothbrush';
    if (t < ARM_IN) f.startupHands = t / ARM_IN;
    else if (t > ARM_FADE_FROM) f.startupHands = Math.max(0, 1 - (t - ARM_FADE_FROM) / 1000);
    else f.startupHands = 1;
    // The brushing shares the prop timer with the context reactions, which ran earlier in the frame.
    if (f.startupHands > 0.8 && t > ARM_IN && t < ARM_FADE_FROM) {
      this._propPhaseTimer += dt;
      this.propPhase = loopPhase(this._propPhaseTimer, 700);
    }
    if (t >= ARM_OUT) {
      this._startupDone = true;
      f.startupActive = false;
    }
  }

  // What running one-shot events do to the eyes and flags, in a fixed order: where several replace the
  // same target, the last one decides.
  _eventEffects(f, input) {
    if (this._evActive('success')) {
      this.throwingConfetti = true;
      f.tWide = 1;
    }
    if (this._evActive('downloadcomplete')) {
      this.celebrating = true;
      f.tWide = 0.6;
    }
    if (this._evActive('fistpump')) f.tWide = 0.5;
    if (this._evActive('spark')) f.tWide = 0.6;
    if (this._evActive('awe')) f.tWide = 1;
    if (this._evActive('notif')) f.tWide = 1;
    if (this._evActive('newwindow')) f.dartPhase = input.now * 0.012;
    if (this._evActive('fastscroll')) f.tWide = 0.8;
    if (this._evActive('volmax')) f.tSquint = Math.max(f.tSquint, 0.7);
    if (this._evActive('zoomin')) {
      f.tWide = Math.max(f.tWide, 0.7);
      f.leanScale = 0.18 * Math.sin(this._evProgress('zoomin') * Math.PI);
    }
    if (this._evActive('zoomout')) {
      f.tSquint = Math.max(f.tSquint, 0.5);
      f.leanScale = -0.14 * Math.sin(this._evProgress('zoomout') * Math.PI);
    }
    if (this._evActive('undo')) f.eyeRoll = Math.sin(this._evProgress('undo') * Math.PI);
    if (this._evActive('screenshot')) f.winkR = Math.sin(this._evProgress('screenshot') * Math.PI);
    if (this._evActive('blanket')) f.restLid = Math.max(f.restLid, 0.75);
  }

  // Held system states: the first flag set gives the held pose.
  _heldStates(f, input) {
    const held = this.held;
    if (held.lowBattery) f.tPale = 1;
    if (held.muted) {
      f.heldPose = 'shush';
      f.heldHands = 1;
    } else if (held.lowBattery) {
      f.heldPose = 'clutch-chest';
      f.heldHands = 1;
      f.heldPhase = loopPhase(input.now, 15000);
    } else if (held.highCpu) {
      f.heldPose = 'wipe';
      f.heldHands = 1;
      f.heldPhase = loopPhase(input.now, 2200);
      f.tSweat = Math.max(f.tSweat, 0.8);
    } else if (held.downloading) {
      f.heldPose = 'watch-tap';
      f.heldHands = 1;
      f.heldPhase = loopPhase(input.now, 8000);
    }
  }

  // While the foreground string holds a flinch word the eyes squeeze shut for 320 ms every 1400 ms, the
  // first time at once. Returns this frame's closing amount.
  _flinch(dt) {
    this._flinchCooldown -= dt;
    if (this._flinchHot && this._flinchCooldown <= 0 && this._flinchMs <= 0) {
      this._flinchMs = 320;
      this._flinchCooldown = 1400;
    }
    if (this._flinchMs <= 0) return 0;
    this._flinchMs -= dt;
    return Math.max(0, Math.sin((1 - this._flinchMs / 320) * Math.PI));
  }

  // The blink factor lengthens each blink and the interval between blink starts. Returns this frame's
  // closing amount.
  _blink(slowMult, dt) {
    const length = 130 * Math.max(1, slowMult * 0.9);
    this._blinkTimer -= dt;
    if (this._blinkTimer <= 0 && this._blinking <= 0) {
      this._blinking = length;
      this._blinkTimer = this._nextBlink(slowMult);
    }
    if (this._blinking <= 0) return 0;
    this._blinking -= dt;
    return Math.max(0, Math.sin((1 - this._blinking / length) * Math.PI));
  }
}
