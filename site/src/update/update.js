import { versionMessage } from './version.js';

const v = new URLSearchParams(location.search).get('v');
document.getElementById('status').textContent = versionMessage(v);
