// The cube in 3D with three.js: 26 cubies with their stickers, turned a layer at a time by
// animated face turns, and turned as a whole by dragging. The view keeps no cube state of
// its own: after each turn its cubies go back to their places and are painted from the facelets
// the page gives, so the picture can never drift from the page's model.

import * as THREE from 'three';
import { STICKERS, faceNormal, parseMove } from './cube.js';
import { COLOURS, GREY } from './net.js';

const STICKER_SIZE = 0.84;
const CUBIE_SIZE = 0.97;

// A square with rounded corners, for the stickers.
function stickerShape(size, radius) {
  const h = size / 2;
  const s = new THREE.Shape();
  s.moveTo(-h + radius, -h);
  s.lineTo(h - radius, -h);
  s.quadraticCurveTo(h, -h, h, -h + radius);
  s.lineTo(h, h - radius);
  s.quadraticCurveTo(h, h, h - radius, h);
  s.lineTo(-h + radius, h);
  s.quadraticCurveTo(-h, h, -h, h - radius);
  s.lineTo(-h, -h + radius);
  s.quadraticCurveTo(-h, -h, -h + radius, -h);
  return s;
}

// Throws when WebGL cannot be had, so that the page falls back to the net.
export function createView3d(parent) {
  const canvas = document.createElement('canvas');
  // preserveDrawingBuffer: screenshots taken between frames, and a test that reads a pixel,
  // still find the last frame. A context made here takes its attributes from here, not from
  // the renderer's options.
  const attributes = { antialias: true, preserveDrawingBuffer: true };
  const gl = canvas.getContext('webgl2', attributes) || canvas.getContext('webgl', attributes);
  if (!gl) throw new Error('WebGL is not available');
  const renderer = new THREE.WebGLRenderer({ canvas, context: gl, antialias: true,
    preserveDrawingBuffer: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  canvas.className = 'view3d';
  parent.append(canvas);

  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(30, 1, 0.1, 100);
  camera.position.set(5.7, 4.8, 8.1);
  camera.lookAt(0, 0, 0);
  scene.add(new THREE.AmbientLight(0xffffff, 2.2));
  const light = new THREE.DirectionalLight(0xffffff, 1.6);
  light.position.set(3, 6, 5);
  scene.add(light);

  // The cube as a whole, which dragging turns; its children are the cubies at rest.
  const cube = new THREE.Group();
  scene.add(cube);
  const bodyGeometry = new THREE.BoxGeometry(CUBIE_SIZE, CUBIE_SIZE, CUBIE_SIZE);
  const bodyMaterial = new THREE.MeshLambertMaterial({ color: 0x16181c });
  const stickerGeometry = new THREE.ShapeGeometry(stickerShape(STICKER_SIZE, 0.1));

  const cubies = new Map(); // "x,y,z" -> {group, home}
  const stickerMaterials = [];
  const meshes = [];
  const halos = []; // a ring behind each sticker, shown when a refusal names its place
  const haloGeometry = new THREE.ShapeGeometry(stickerShape(CUBIE_SIZE * 0.98, 0.12));
  const haloMaterial = new THREE.MeshBasicMaterial({ color: 0xe0115f, side: THREE.DoubleSide });
  STICKERS.forEach((s, i) => {
    const k = s.pos.join(',');
    if (!cubies.has(k)) {
      const group = new THREE.Group();
      group.position.set(...s.pos);
      group.add(new THREE.Mesh(bodyGeometry, bodyMaterial));
      cube.add(group);
      cubies.set(k, { group, pos: s.pos });
    }
    const material = new THREE.MeshLambertMaterial({ color: COLOURS['?'], side: THREE.DoubleSide });
    const mesh = new THREE.Mesh(stickerGeometry, material);
    const n = new THREE.Vector3(...s.normal);
    mesh.position.copy(n.clone().multiplyScalar(CUBIE_SIZE / 2 + 0.003));
    mesh.lookAt(n.clone().multiplyScalar(2)); // the plane's front faces along +z, turned to n
    const halo = new THREE.Mesh(haloGeometry, haloMaterial);
    halo.position.copy(n.clone().multiplyScalar(CUBIE_SIZE / 2 + 0.001));
    halo.lookAt(n.clone().multiplyScalar(2));
    halo.visible = false;
    cubies.get(k).group.add(mesh, halo);
    stickerMaterials[i] = material;
    meshes[i] = mesh;
    halos[i] = halo;
  });

  // Drawing is left to the next frame, so that many changes in one (a line typed fast, a
  // drag) cost one drawing; the animation draws each of its frames itself.
  let pending = false;
  function render() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      renderer.render(scene, camera);
    });
  }

  function resize() {
    const w = parent.clientWidth || 320;
    const h = parent.clientHeight || w;
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    render();
  }
  new ResizeObserver(resize).observe(parent);

  // Dragging turns the whole cube about the screen's axes. A finger that starts vertically
  // scrolls the page (the canvas leaves vertical panning to the browser, which then cancels
  // the pointer); one that starts horizontally turns the cube, up and down as well from then on.
  const SLOP = 8; // px a finger moves before its direction counts
  let drag = null;
  canvas.addEventListener('pointerdown', (e) => {
    drag = { x: e.clientX, y: e.clientY, decided: e.pointerType === 'mouse' };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x;
    const dy = e.clientY - drag.y;
    if (!drag.decided) {
      if (Math.hypot(dx, dy) < SLOP) return;
      if (Math.abs(dy) > Math.abs(dx)) {
        drag = null;
        return;
      }
      drag.decided = true;
    }
    drag.x = e.clientX;
    drag.y = e.clientY;
    const spin = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), dx * 0.01);
    const right = new THREE.Vector3().crossVectors(camera.up, camera.position).normalize();
    const tilt = new THREE.Quaternion().setFromAxisAngle(right, dy * 0.01);
    cube.quaternion.premultiply(spin).premultiply(tilt);
    render();
  });
  // Once a finger turns the cube, the page does not scroll under it as well.
  canvas.addEventListener('touchmove', (e) => {
    if (drag && drag.decided && e.cancelable) e.preventDefault();
  }, { passive: false });
  const endDrag = () => { drag = null; };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);

  // The cube as it was drawn first, F in front, U on top.
  function resetView() {
    cube.quaternion.identity();
    render();
  }
  const turned = () => cube.quaternion.angleTo(new THREE.Quaternion()) > 1e-6;

  // As the net shows it: the facelets in grey are drawn grey.
  function show(facelets, grey = []) {
    const greyed = new Set(grey);
    stickerMaterials.forEach((m, i) => {
      const letter = facelets ? facelets[i] : i % 9 === 4 ? STICKERS[i].face : '?';
      m.color.set(greyed.has(i) ? GREY : COLOURS[letter]);
    });
    render();
  }

  function mark(indices) {
    const set = new Set(indices);
    halos.forEach((h, i) => { h.visible = set.has(i); });
    render();
  }

  // Animates a face turn ("R", "R2", "R'") of the cube that `show` painted last, a half turn
  // as one sweep of 180 degrees; resolves when the cubies are back in their places, still
  // painted as before the turn, for the caller to show the cube after it in the same frame.
  function turn(move, ms) {
    const { face, turns } = parseMove(move);
    const axis = new THREE.Vector3(...faceNormal(face));
    // Clockwise seen from outside is negative about the outward normal.
    const angle = { 1: -1, 2: -2, 3: 1 }[turns] * (Math.PI / 2);
    const pivot = new THREE.Group();
    cube.add(pivot);
    const layer = [...cubies.values()].filter(
      (c) => c.pos[0] * axis.x + c.pos[1] * axis.y + c.pos[2] * axis.z === 1);
    layer.forEach((c) => pivot.add(c.group));
    return new Promise((resolve) => {
      const start = performance.now();
      function frame(now) {
        const t = Math.min(1, (now - start) / ms);
        const eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        pivot.quaternion.setFromAxisAngle(axis, angle * eased);
        if (t < 1) {
          renderer.render(scene, camera);
          requestAnimationFrame(frame);
          return;
        }
        layer.forEach((c) => {
          cube.add(c.group);
          c.group.position.set(...c.pos);
          c.group.quaternion.identity();
        });
        cube.remove(pivot);
        resolve();
      }
      requestAnimationFrame(frame);
    });
  }

  // Where facelet i's sticker is drawn on the canvas (CSS px from its top left corner), and
  // whether it faces the camera: for tests that look at its colour.
  function stickerPoint(i) {
    const mesh = meshes[i];
    const p = mesh.getWorldPosition(new THREE.Vector3());
    const n = new THREE.Vector3(...STICKERS[i].normal).applyQuaternion(cube.quaternion);
    const facing = n.dot(camera.position.clone().sub(p)) > 0;
    p.project(camera);
    return { x: (p.x + 1) / 2 * canvas.clientWidth, y: (1 - p.y) / 2 * canvas.clientHeight, facing };
  }

  resize();
  return { show, mark, turn, resetView, turned, stickerPoint };
}
