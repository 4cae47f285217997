// Draws the report from the data zorvel-inspect put in #report-data, with
// Chart.js: the totals, one time axis (bit rate per class, pauses, clock
// jumps, damage) with lanes of alerts and documents below it, the damage
// list and the pictures. The axis data are bins of a fixed width; whatever
// range is in view is summed again into about one point per two pixels.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var summary = data.summary;
  var classColours = { video: '#2f6fd0', audio: '#1c9a5a', metadata: '#b06ad0' };
  var laneColours = { alert: '#e08a1e', document: '#7d5bbf', pause: '#9aa3b5', jump: '#e0b400', damage: '#d23b3b' };

  // ---- words and numbers ----
  function el(tag, attributes, text) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (key) { node.setAttribute(key, attributes[key]); });
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function pad(n, width) { n = String(n); while (n.length < width) n = '0' + n; return n; }
  function dateText(ms) { var d = new Date(ms); return d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1, 2) + '-' + pad(d.getUTCDate(), 2); }
  function clockText(ms, withMs) {
    var d = new Date(ms);
    var text = pad(d.getUTCHours(), 2) + ':' + pad(d.getUTCMinutes(), 2) + ':' + pad(d.getUTCSeconds(), 2);
    return withMs ? text + '.' + pad(d.getUTCMilliseconds(), 3) : text;
  }
  function timeText(ms) { return ms === null || ms === undefined ? 'no time' : dateText(ms) + ' ' + clockText(ms, true) + ' UTC'; }
  function msOf(t) { return t ? t.utc * 1000 + Math.min(t.milliseconds, 999) : null; }
  function count(n) { return n === null || n === undefined ? '-' : Number(n).toLocaleString('en'); }
  function rate(n) {
    if (n === null || n === undefined) return '-';
    var units = ['', 'k', 'M', 'G'], k = 0;
    while (Math.abs(n) >= 1000 && k < units.length - 1) { n /= 1000; ++k; }
    var digits = n === 0 ? '0' : Math.abs(n) >= 100 ? n.toFixed(0) : n.toPrecision(Math.abs(n) >= 1 ? 3 : 2);
    return digits + (units[k] ? ' ' + units[k] : '');
  }
  function seconds(s) { return s === null || s === undefined ? '-' : Number(s).toLocaleString('en', { maximumFractionDigits: 3 }) + ' s'; }

  // ---- header and totals ----
  document.getElementById('inputs').textContent = 'Recording: ' + data.inputs.join(', ') + (data.choices ? ' (' + data.choices + ')' : '');
  var earliest = msOf(summary.time.earliest), latest = msOf(summary.time.latest);
  document.getElementById('span').textContent = earliest === null ? 'No packet with a time.' :
    'From ' + timeText(earliest) + ' to ' + timeText(latest) + ', ' + seconds(summary.time.durationSeconds) + ' covered by packets.';

  function table(caption, head, rows, key) {
    var t = el('table', key ? { 'data-table': key } : {});
    t.appendChild(el('caption', {}, caption));
    var tr = el('tr');
    head.forEach(function (h) { tr.appendChild(el('th', {}, h)); });
    t.appendChild(el('thead')).appendChild(tr);
    var body = t.appendChild(el('tbody'));
    rows.forEach(function (row) {
      var r = body.appendChild(el('tr'));
      row.forEach(function (cell) {
        var c = typeof cell === 'object' && cell !== null ? cell : { text: cell };
        r.appendChild(el('td', c.key ? { 'data-total': c.key } : {}, c.text));
      });
    });
    return t;
  }
  function tallyRow(label, key, t) {
    return [label, { text: count(t.packets), key: key + '.packets' }, { text: count(t.bytes), key: key + '.bytes' },
      seconds(t.activeSeconds), rate(t.packetsPerSecond), rate(t.bitsPerSecond)];
  }
  var totals = document.getElementById('totals');
  var head = ['', 'packets', 'bytes', 'active', 'packets/s', 'bits/s'];
  var classRows = [tallyRow('all', 'all', { packets: summary.packets, bytes: summary.bytes, activeSeconds: summary.time.durationSeconds })];
  Object.keys(summary.byClass).forEach(function (name) { classRows.push(tallyRow(name, 'class.' + name, summary.byClass[name])); });
  totals.appendChild(table('By class', head, classRows, 'classes'));
  totals.appendChild(table('By codec', head, Object.keys(summary.byCodec).map(function (code) {
    return tallyRow(code.trim() + ' (' + summary.byCodec[code].class + ')', 'codec.' + code, summary.byCodec[code]);
  }), 'codecs'));
  var alertNames = { windows: 'motion windows', polygons: 'polygons', temperature: 'temperature', digitalOutputs: 'digital outputs' };
  totals.appendChild(table('Alerts (packets)', ['', 'packets', 'first', 'last'], Object.keys(summary.alerts).map(function (name) {
    var a = summary.alerts[name];
    return [alertNames[name] || name, { text: count(a.packets), key: 'alerts.' + name }, a.first ? timeText(msOf(a.first)) : '-', a.last ? timeText(msOf(a.last)) : '-'];
  }), 'alerts'));
  var damage = summary.damage;
  var damageRows = [
    ['pauses (over ' + seconds(summary.pauses.thresholdSeconds) + ')', { text: count(summary.pauses.count), key: 'pauses' }, ''],
    ['clock jumps', { text: count(summary.clockJumps.count), key: 'clockJumps' }, ''],
    ['malformed packets', { text: count(damage.malformed.packets), key: 'malformed.packets' }, { text: count(damage.malformed.bytes) + ' bytes', key: 'malformed.bytes' }]];
  Object.keys(damage.malformed.byReason).forEach(function (name) {
    var r = damage.malformed.byReason[name];
    damageRows.push(['  ' + name, { text: count(r.packets), key: 'malformed.' + name }, count(r.bytes) + ' bytes']);
  });
  damageRows.push(['damaged packets', { text: count(damage.damaged.packets), key: 'damaged.packets' }, count(damage.damaged.bytes) + ' bytes']);
  damageRows.push(['skipped ranges', { text: count(damage.skipped.resynchronisations), key: 'skipped.ranges' }, { text: count(damage.skipped.bytes) + ' bytes', key: 'skipped.bytes' }]);
  damageRows.push(['truncated ends', { text: count(damage.truncated), key: 'truncated' }, '']);
  totals.appendChild(table('Pauses, clock jumps and damage', ['', 'count', 'size'], damageRows, 'damage'));

  // ---- the time axis ----
  var axis = data.axis;
  var full = { min: earliest === null ? 0 : earliest, max: earliest === null ? 1000 : Math.max(latest, earliest + 10 * axis.bin) };
  var fullWidth = full.max - full.min;
  full.min -= fullWidth * 0.01; full.max += fullWidth * 0.01;
  var smallest = Math.max(10 * axis.bin, 10);  // the narrowest view: ten bins
  var view = { min: full.min, max: full.max };
  window.reportView = view;  // the range in view, for a test or a console to read

  var steps = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1e3, 2e3, 5e3, 1e4, 15e3, 3e4, 6e4, 12e4, 3e5, 6e5, 9e5, 18e5, 36e5, 72e5, 108e5, 216e5, 432e5, 864e5, 1728e5, 6048e5];
  function timeTicks(scale) {
    var width = scale.max - scale.min, want = Math.max(2, Math.floor(scale.width / 110));
    var step = steps[steps.length - 1];
    for (var k = 0; k < steps.length; ++k) { if (width / steps[k] <= want) { step = steps[k]; break; } }
    var ticks = [];
    for (var t = Math.ceil(scale.min / step) * step; t <= scale.max; t += step) ticks.push({ value: t });
    scale.ticks = ticks;
    scale.zorvelStep = step;
  }
  function tickText(value, step) {
    if (step >= 864e5) return dateText(value);
    if (view.max - view.min > 864e5) return dateText(value).slice(5) + ' ' + clockText(value).slice(0, 5);
    return clockText(value, step < 1000);
  }
  var xScale = function (showTicks) {
    return {
      type: 'linear', min: view.min, max: view.max, afterBuildTicks: timeTicks,
      ticks: { display: showTicks, autoSkip: false, maxRotation: 0, callback: function (value) { return tickText(value, this.zorvelStep); } },
      grid: { color: '#eceef2' }
    };
  };

  // Both charts keep their time axes one above the other: their y axes are as wide.
  function alignLeft(scale) { scale.width = 110; }

  // Sums the bins in view into about one point per two pixels; bits/s of each.
  function rateSeries(name, pixels) {
    var bins = axis.bytes[name];
    var first = Math.max(0, Math.floor((view.min - axis.origin) / axis.bin));
    var last = Math.min(bins.length, Math.ceil((view.max - axis.origin) / axis.bin) + 1);
    var group = Math.max(1, Math.ceil((last - first) / Math.max(50, pixels / 2)));
    first -= first % group;
    var points = [];
    for (var start = first; start < last; start += group) {
      var sum = 0, end = Math.min(last, start + group);
      for (var k = start; k < end; ++k) sum += bins[k];
      points.push({ x: axis.origin + start * axis.bin, y: sum * 8 / (group * axis.bin / 1000) });
    }
    if (points.length) points.push({ x: axis.origin + Math.min(bins.length, first + points.length * group) * axis.bin, y: points[points.length - 1].y });
    return points;
  }

  var marks = [];  // clock jumps and damage, drawn over the rate chart (pauses have lanes)
  // Pauses and clock jumps: [class, from, to, seconds], times in milliseconds.
  data.clockJumps.list.forEach(function (j) { marks.push({ kind: 'jump', from: j[1], to: j[2] }); });
  data.damage.list.forEach(function (d) { marks.push({ kind: 'damage', from: d.time === null ? full.min : d.time }); });
  var focusedTime = null;
  var markPlugin = {
    id: 'zorvelMarks',
    beforeDatasetsDraw: function (chart) {
      var x = chart.scales.x, area = chart.chartArea, ctx = chart.ctx;
      ctx.save();
      ctx.beginPath(); ctx.rect(area.left, area.top, area.right - area.left, area.bottom - area.top); ctx.clip();
      marks.forEach(function (m) {
        {
          ctx.strokeStyle = m.kind === 'jump' ? laneColours.jump : laneColours.damage;
          ctx.setLineDash(m.kind === 'jump' ? [6, 4] : []);
          ctx.lineWidth = 1.5;
          [m.from].concat(m.kind === 'jump' ? [m.to] : []).forEach(function (t) {
            var p = Math.round(x.getPixelForValue(t)) + 0.5;
            ctx.beginPath(); ctx.moveTo(p, area.top); ctx.lineTo(p, area.bottom); ctx.stroke();
          });
        }
      });
      if (focusedTime !== null) {
        ctx.setLineDash([]); ctx.strokeStyle = '#000'; ctx.lineWidth = 2;
        var f = Math.round(x.getPixelForValue(focusedTime)) + 0.5;
        ctx.beginPath(); ctx.moveTo(f, area.top); ctx.lineTo(f, area.bottom); ctx.stroke();
      }
      ctx.restore();
    }
  };

  var classNames = Object.keys(axis.bytes);
  var rateChart = new Chart(document.getElementById('rate-chart'), {
    type: 'line',
    data: { datasets: classNames.map(function (name) {
      return { label: name + ' bits/s', data: [], borderColor: classColours[name], backgroundColor: classColours[name],
        borderWidth: 1.5, pointRadius: 0, stepped: 'after', parsing: false, normalized: true };
    }) },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false, interaction: { mode: 'nearest', axis: 'x', intersect: false },
      scales: { x: xScale(true), y: { beginAtZero: true, afterFit: alignLeft, title: { display: true, text: 'bits/s' }, ticks: { callback: function (v) { return rate(v); } } } },
      plugins: {
        legend: { position: 'top', align: 'start' },
        tooltip: { callbacks: { title: function (items) { return items.length ? timeText(items[0].parsed.x) : ''; },
          label: function (item) { return item.dataset.label + ': ' + rate(item.parsed.y); } } }
      }
    },
    plugins: [markPlugin]
  });

  // Lanes: one row each, floating bars from a run's start to its end.
  var lanes = [], laneData = [];
  function lane(name, colour, bars) { lanes.push(name); laneData.push({ name: name, colour: colour, bars: bars }); }
  data.lanes.forEach(function (l) {
    lane(l.name, laneColours.alert, l.runs.map(function (r) { return { x: [r[0], r[1]], y: l.name, tip: l.name + ' alert: ' + timeText(r[0]) + (r[1] > r[0] ? ' to ' + timeText(r[1]) : '') }; }));
  });
  lane('documents', laneColours.document, data.documents.shown.map(function (d) {
    return { x: [d.time, d.time], y: 'documents', tip: [timeText(d.time) + ' ' + d.codec + ', offset ' + d.offset + (d.cut ? ' (cut)' : '')].concat(wrap(d.text)) };
  }));
  Object.keys(summary.byClass).forEach(function (name) {
    var pauses = data.pauses.list.filter(function (p) { return p[0] === name; });
    if (!pauses.length) return;
    lane(name + ' pauses', laneColours.pause, pauses.map(function (p) {
      return { x: [p[1], p[2]], y: name + ' pauses', tip: name + ' pause of ' + seconds(p[3]) + ' from ' + timeText(p[1]) };
    }));
  });
  lane('clock jumps', laneColours.jump, [].concat.apply([], data.clockJumps.list.map(function (j) {
    var tip = j[0] + ' clock jump of ' + seconds(j[3]) + ': ' + timeText(j[1]) + ' to ' + timeText(j[2]);
    return [{ x: [j[1], j[1]], y: 'clock jumps', tip: tip }, { x: [j[2], j[2]], y: 'clock jumps', tip: tip }];
  })));
  lane('damage', laneColours.damage, data.damage.list.map(function (d) {
    var t = d.time === null ? full.min : d.time;
    return { x: [t, t], y: 'damage', tip: d.kind + ' at offset ' + d.offset + ': ' + d.reason };
  }));
  function wrap(text) {
    var lines = [];
    String(text).split('\n').forEach(function (line) {
      while (line.length > 100) { lines.push(line.slice(0, 100)); line = line.slice(100); }
      lines.push(line);
    });
    return lines.length > 24 ? lines.slice(0, 24).concat(['...']) : lines;
  }
  document.getElementById('lanes-box').style.height = (40 + 24 * lanes.length) + 'px';
  var lanesChart = new Chart(document.getElementById('lanes-chart'), {
    type: 'bar',
    data: { labels: lanes, datasets: laneData.map(function (l) {
      return { label: l.name, data: l.bars, backgroundColor: l.colour, borderColor: l.colour, minBarLength: 3, barPercentage: 0.7, categoryPercentage: 1, grouped: false };
    }) },
    options: {
      indexAxis: 'y', animation: false, responsive: true, maintainAspectRatio: false,
      scales: { x: xScale(true), y: { afterFit: alignLeft, grid: { display: false } } },
      plugins: { legend: { display: false },
        tooltip: { callbacks: { title: function () { return ''; }, label: function (item) { return item.raw.tip; } } } }
    }
  });

  function redraw() {
    var pixels = rateChart.chartArea ? rateChart.chartArea.right - rateChart.chartArea.left : 1200;
    classNames.forEach(function (name, k) { rateChart.data.datasets[k].data = rateSeries(name, pixels); });
    [rateChart, lanesChart].forEach(function (chart) { chart.options.scales.x.min = view.min; chart.options.scales.x.max = view.max; chart.update('none'); });
    document.getElementById('axis-range').textContent = timeText(view.min) + ' to ' + timeText(view.max) + ' (' + seconds((view.max - view.min) / 1000) + ')';
  }
  function setView(min, max) {
    var width = Math.max(smallest, Math.min(max - min, full.max - full.min));
    if (min < full.min) min = full.min;
    if (min + width > full.max) min = full.max - width;
    view.min = min; view.max = min + width;
    redraw();
  }
  function zoom(factor, at) {
    if (at === undefined) at = (view.min + view.max) / 2;
    setView(at - (at - view.min) * factor, at + (view.max - at) * factor);
  }
  [rateChart, lanesChart].forEach(function (chart) {
    var canvas = chart.canvas, dragFrom = null;
    canvas.addEventListener('wheel', function (event) {
      event.preventDefault();
      var at = chart.scales.x.getValueForPixel(event.clientX - canvas.getBoundingClientRect().left);
      zoom(event.deltaY < 0 ? 0.8 : 1.25, at);
    }, { passive: false });
    canvas.addEventListener('mousedown', function (event) { dragFrom = { x: event.clientX, min: view.min, max: view.max }; canvas.style.cursor = 'grabbing'; });
    window.addEventListener('mouseup', function () { dragFrom = null; canvas.style.cursor = ''; });
    window.addEventListener('mousemove', function (event) {
      if (!dragFrom) return;
      var perPixel = (dragFrom.max - dragFrom.min) / Math.max(1, chart.chartArea.right - chart.chartArea.left);
      var shift = (dragFrom.x - event.clientX) * perPixel;
      setView(dragFrom.min + shift, dragFrom.max + shift);
    });
    canvas.addEventListener('dblclick', function () { setView(full.min, full.max); });
  });
  document.getElementById('zoom-in').addEventListener('click', function () { zoom(0.5); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoom(2); });
  document.getElementById('zoom-all').addEventListener('click', function () { focusedTime = null; setView(full.min, full.max); });
  redraw();
  var notes = ['Bit rate in bins of ' + seconds(axis.bin / 1000) + ', summed to the screen\'s width.'];
  if (data.pauses.count > data.pauses.list.length) notes.push('The first ' + count(data.pauses.list.length) + ' of ' + count(data.pauses.count) + ' pauses are drawn.');
  if (data.clockJumps.count > data.clockJumps.list.length) notes.push('The first ' + count(data.clockJumps.list.length) + ' of ' + count(data.clockJumps.count) + ' clock jumps are drawn.');
  if (data.documents.count > data.documents.shown.length) notes.push(count(data.documents.shown.length) + ' of ' + count(data.documents.count) + ' documents are in the documents lane, evenly spread.');
  document.getElementById('axis-notes').textContent = notes.join(' ');

  // ---- damage list ----
  var damageBox = document.getElementById('damage');
  if (!data.damage.list.length) {
    damageBox.appendChild(el('p', { class: 'note' }, 'No damage.'));
  } else {
    var t = el('table', { 'data-table': 'damage-list' });
    var tr = el('tr');
    ['offset', 'input', 'time', 'kind', 'reason'].forEach(function (h) { tr.appendChild(el('th', {}, h)); });
    t.appendChild(el('thead')).appendChild(tr);
    var body = t.appendChild(el('tbody'));
    data.damage.list.forEach(function (d) {
      var row = body.appendChild(el('tr', { 'data-damage-offset': String(d.offset), 'data-damage-kind': d.kind,
        'data-damage-time': String(d.time === null ? full.min : d.time) }));
      row.appendChild(el('td', {}, String(d.offset)));
      row.appendChild(el('td', {}, d.input));
      row.appendChild(el('td', {}, d.time === null ? 'before the first time' : timeText(d.time)));
      row.appendChild(el('td', {}, d.kind));
      row.appendChild(el('td', { class: 'reason' }, d.reason));
      row.addEventListener('click', function () {
        var at = d.time === null ? full.min : d.time, width = Math.max(smallest, Math.min(20000, (full.max - full.min) / 20));
        Array.prototype.forEach.call(body.querySelectorAll('tr.focused'), function (r) { r.classList.remove('focused'); });
        row.classList.add('focused');
        focusedTime = at;
        setView(at - width / 2, at + width / 2);
        document.getElementById('axis-section').scrollIntoView({ behavior: 'smooth' });
      });
    });
    damageBox.appendChild(t);
    if (data.damage.count > data.damage.list.length) damageBox.appendChild(el('p', { class: 'note' }, 'The first ' + count(data.damage.list.length) + ' of ' + count(data.damage.count) + ' are listed.'));
  }

  // ---- pictures ----
  var pictureBox = document.getElementById('pictures');
  var enlarged = document.getElementById('enlarged');
  enlarged.addEventListener('click', function () { enlarged.hidden = true; });
  data.pictures.list.forEach(function (p) {
    var figure = pictureBox.appendChild(el('figure', { 'data-picture-time': String(p.time) }));
    var img = figure.appendChild(el('img', { src: p.src, alt: 'key frame at ' + timeText(p.time), width: String(p.width), height: String(p.height) }));
    figure.appendChild(el('figcaption', {}, clockText(p.time, true)));
    figure.addEventListener('click', function () {
      enlarged.querySelector('img').src = img.src;
      enlarged.querySelector('figcaption').textContent = timeText(p.time) + ' - ' + p.input + ', offset ' + p.offset;
      enlarged.hidden = false;
    });
  });
  var pictureNotes = [];
  if (!data.pictures.keyFrames) pictureNotes.push('No key frame of a video codec in the packets chosen: no pictures.');
  else pictureNotes.push(count(data.pictures.list.length) + (data.pictures.list.length === 1 ? ' picture' : ' pictures') + ' of ' + count(data.pictures.keyFrames) + ' key frames.');
  if (data.pictures.capped) pictureNotes.push('Pictures stopped at the page\'s size limit.');
  pictureBox.parentNode.appendChild(el('p', { class: 'note' }, pictureNotes.join(' ')));
  if (data.pictures.notes.length) {
    var list = pictureBox.parentNode.appendChild(el('ul', { id: 'picture-notes', class: 'note' }));
    data.pictures.notes.forEach(function (n) {
      list.appendChild(el('li', { 'data-picture-offset': String(n.offset) }, 'No picture of the key frame at offset ' + n.offset + ' (' + timeText(n.time) + '): ' + n.problem + '.'));
    });
  }

  var area = rateChart.chartArea, box = rateChart.canvas.getBoundingClientRect();
  document.body.setAttribute('data-rate-chart', [Math.round(box.left + window.scrollX + area.left), Math.round(box.top + window.scrollY + area.top), Math.round(area.right - area.left), Math.round(area.bottom - area.top)].join(','));
  document.body.setAttribute('data-ready', 'yes');
})();
