// The repaint rig's moving, reacting character at pixel ratio 1.
import { testReacting } from './repaint-rig.js';

testReacting(1);
